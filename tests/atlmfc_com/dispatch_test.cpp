// IDispatchImpl: names and late-bound calls served from the registered type library.
#include <gtest/gtest.h>

#include "test_module.h"

namespace {

class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CComObject<CTestWidget>* raw = nullptr;
        ASSERT_EQ(S_OK, CComObject<CTestWidget>::CreateInstance(&raw));
        widget = raw;
    }
    // ComScope is declared before the widget, so COM is started before the object exists, and
    // members are destroyed in reverse order, so the widget's pointer is released before COM shuts
    // down.
    ComScope com;
    CComPtr<ITestWidget> widget;
};

class RegisteredDispatchTest : public DispatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, registration.result);
        DispatchTest::SetUp();
    }
    // As a member of the derived class this is built after the base's ComScope and destroyed
    // before it; SetUp checks its result before any widget is made, so a failed registration stops
    // the test early.
    TestTypeLibRegistration registration;
};

// The id starts at 12345 so a failed lookup returns a recognisable value; callers that care about
// failure pass hr to get the HRESULT.
DISPID IdOf(IDispatch* dispatch, const wchar_t* name, HRESULT* hr = nullptr)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 12345;
    HRESULT result = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr) *hr = result;
    return id;
}

TEST_F(RegisteredDispatchTest, NamesGiveTheDeclaredDispatchIds)
{
    EXPECT_EQ(7, IdOf(widget, L"Greet"));
    EXPECT_EQ(9, IdOf(widget, L"ADD"));  // names are matched without case
    HRESULT hr = S_OK;
    IdOf(widget, L"NoSuchMember", &hr);
    EXPECT_EQ(DISP_E_UNKNOWNNAME, hr);
}

TEST_F(RegisteredDispatchTest, InvokeWithATextArgumentAndAReturnValue)
{
    CComBSTR name(L"Ann");
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    // The BSTR stays owned by name, so arg is not cleared afterwards; only the result, which Greet
    // allocated, is.
    V_BSTR(&arg) = name;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, widget->Invoke(7, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                   nullptr));
    ASSERT_EQ(VT_BSTR, V_VT(&result));
    EXPECT_STREQ(L"Hello, Ann", V_BSTR(&result));
    VariantClear(&result);

    // Arguments arrive last first: Add(40, 2).
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = 2;
    V_VT(&args[1]) = VT_I4;
    V_I4(&args[1]) = 40;
    DISPPARAMS addParams = {args, nullptr, 2, 0};
    ASSERT_EQ(S_OK, widget->Invoke(9, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &addParams, &result, nullptr,
                                   nullptr));
    ASSERT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(42, V_I4(&result));
}

TEST_F(RegisteredDispatchTest, TypeInformationIsLoadedOnceAndShared)
{
    UINT count = 0;
    EXPECT_EQ(S_OK, widget->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    CComPtr<ITypeInfo> first, second;
    ASSERT_EQ(S_OK, widget->GetTypeInfo(0, LOCALE_USER_DEFAULT, &first));
    CComObject<CTestWidget>* raw = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestWidget>::CreateInstance(&raw));
    CComPtr<ITestWidget> other(raw);
    ASSERT_EQ(S_OK, other->GetTypeInfo(0, LOCALE_USER_DEFAULT, &second));
    // Two instances hand back the same ITypeInfo pointer, so the type information is shared
    // between objects.
    EXPECT_EQ(first.p, second.p);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&attr));
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, IID_ITestWidget));
    first->ReleaseTypeAttr(attr);

    CComPtr<ITypeInfo> none;
    // Index 1 is past the single type info reported above, and the out pointer is left null.
    EXPECT_EQ(DISP_E_BADINDEX, widget->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none));
    EXPECT_EQ(nullptr, none.p);
}

TEST_F(DispatchTest, WithoutTheRegistrationNamesAreNotFound)
{
    HRESULT hr = S_OK;
    // Without the registration fixture both the name lookup and Invoke fail instead of reaching
    // the method.
    IdOf(widget, L"Greet", &hr);
    EXPECT_TRUE(FAILED(hr));
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_TRUE(FAILED(widget->Invoke(9, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                                      nullptr)));
}

}  // namespace
