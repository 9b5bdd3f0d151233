// The real Meshvane.dll through COM: class factories, interfaces, names and dispatch ids,
// and when the DLL may be unloaded.
#include <gtest/gtest.h>

#include "hostapi.h"
#include "server_support.h"

using namespace addintest;

namespace {

// Each test gets an apartment, the loaded DLL and its registration, built in that order.
class Server : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(com.Result()));
        ASSERT_NE(nullptr, dll.Module()) << Narrow(DllPath());
        ASSERT_EQ(S_OK, registered.Result());
    }

    ComApartment com;
    ServerDll dll;
    RegisteredServer registered{dll};
};

struct ClassCase
{
    const char* name;
    const CLSID* clsid;
};
// The two creatable classes, looped over by the aggregation and unload tests.
const ClassCase kClasses[] = {{"MyMeshvane", &CLSID_MyMeshvane}, {"BitmapHandler", &CLSID_BitmapHandler}};

// A stand-in outer object; never asked for anything.
class Outer : public IUnknown
{
public:
    // Stays on the stack. AddRef and Release return fixed counts and never delete, and
    // QueryInterface nulls the out pointer and refuses.
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST_F(Server, BothClassFactoriesRefuseAggregation)
{
    Outer outer;
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, CoGetClassObject(*c.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory)));
        // With any non-null outer object, both IUnknown and IDispatch requests must fail with
        // CLASS_E_NOAGGREGATION and leave the out pointer null.
        for (const IID* iid : {&IID_IUnknown, &IID_IDispatch}) {
            CComPtr<IUnknown> object;
            EXPECT_EQ(CLASS_E_NOAGGREGATION,
                      factory->CreateInstance(&outer, *iid, reinterpret_cast<void**>(&object)));
            EXPECT_EQ(nullptr, object.p);
        }
        CComPtr<IUnknown> object;
        // The same refusal must hold through CoCreateInstance.
        EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(*c.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                          reinterpret_cast<void**>(&object)));
        // Without an outer object the same factory builds one.
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
        EXPECT_NE(nullptr, object.p);
    }
}

TEST_F(Server, UnknownClassIsNotAvailable)
{
    // A class id that this DLL does not serve.
    const CLSID unknown = {0x1b8ef95d, 0xf954, 0x4d82, {0xa3, 0xbf, 0x31, 0xf9, 0x76, 0x28, 0x4e, 0x5f}};
    CComPtr<IUnknown> factory;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, dll.GetClassObject(unknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(nullptr, factory.p);
    // An interface id passed as a class id is refused the same way.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              dll.GetClassObject(IID_IMyMeshvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // The add-in's real class id does give a factory.
    EXPECT_EQ(S_OK, dll.GetClassObject(CLSID_MyMeshvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
}

struct InterfaceCase
{
    const char* name;
    const IID* iid;
    bool answered;
};

// For each case, an interface marked answered must succeed, and one not answered must give
// E_NOINTERFACE with a null pointer.
void ExpectInterfaces(IUnknown* object, std::initializer_list<InterfaceCase> cases)
{
    CComPtr<IUnknown> identity;
    // The identity pointer is taken once. COM requires each interface's IUnknown to be this same
    // pointer.
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    for (const InterfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IUnknown> answer;
        HRESULT hr = object->QueryInterface(*c.iid, reinterpret_cast<void**>(&answer));
        if (!c.answered) {
            EXPECT_EQ(E_NOINTERFACE, hr);
            EXPECT_EQ(nullptr, answer.p);
            continue;
        }
        ASSERT_EQ(S_OK, hr);
        // Every interface leads back to the same object.
        CComPtr<IUnknown> back;
        ASSERT_EQ(S_OK, answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        EXPECT_EQ(identity.p, back.p);
    }
}

TEST_F(Server, AddInAnswersItsFourInterfacesAndNotTheEventSink)
{
    CComPtr<IUnknown> addin;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MyMeshvane, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&addin)));
    // The four interfaces must be answered. The host event interface, the bitmap provider's
    // interface and IConnectionPointContainer must not.
    ExpectInterfaces(addin, {{"IUnknown", &IID_IUnknown, true},
                             {"IMyMeshvane", &IID_IMyMeshvane, true},
                             {"IDispatch", &IID_IDispatch, true},
                             {"ISwAddin", &IID_ISwAddin, true},
                             {"IHostAppEvents", &DIID_IHostAppEvents, false},
                             {"IBitmapHandler", &IID_IBitmapHandler, false},
                             {"IConnectionPointContainer", &IID_IConnectionPointContainer, false}});

    // IDispatch is the dual interface's own.
    CComPtr<IDispatch> dispatch;
    CComPtr<IMyMeshvane> dual;
    ASSERT_EQ(S_OK, addin->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    ASSERT_EQ(S_OK, addin->QueryInterface(IID_IMyMeshvane, reinterpret_cast<void**>(&dual)));
    // IDispatch is the same pointer as the dual interface cast to IDispatch, so late-bound calls
    // reach the same object as vtable calls.
    EXPECT_EQ(static_cast<IDispatch*>(dual.p), dispatch.p);
}

TEST_F(Server, BitmapProviderAnswersItsInterfaces)
{
    CComPtr<IUnknown> provider;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_BitmapHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&provider)));
    ExpectInterfaces(provider, {{"IUnknown", &IID_IUnknown, true},
                                {"IBitmapHandler", &IID_IBitmapHandler, true},
                                {"IDispatch", &IID_IDispatch, true},
                                {"IMyMeshvane", &IID_IMyMeshvane, false},
                                {"ISwAddin", &IID_ISwAddin, false}});
}

struct NameCase
{
    const wchar_t* name;
    DISPID id;
};

TEST_F(Server, EveryMemberNameGivesItsDispatchIdInAnyLetterCase)
{
    // Each add-in member name with the dispatch id it must map to.
    const NameCase addinNames[] = {{L"ToolbarCallback0", 3}, {L"ToolbarEnable0", 4}, {L"CMeshvane_Export", 5},
                                   {L"CMeshvane_Help", 6},   {L"CMeshvane_About", 8}, {L"CMeshvane_SaveAs", 9}};
    const NameCase providerNames[] = {{L"CreateBitmapFileFromResource", 1}, {L"Dispose", 2}};
    struct
    {
        const CLSID* clsid;
        const NameCase* names;
        // count must equal the length of its names array: 6 and 2.
        size_t count;
    } objects[] = {{&CLSID_MyMeshvane, addinNames, 6}, {&CLSID_BitmapHandler, providerNames, 2}};

    for (const auto& object : objects) {
        CComPtr<IDispatch> dispatch;
        ASSERT_EQ(S_OK, CoCreateInstance(*object.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&dispatch)));
        for (size_t i = 0; i < object.count; ++i) {
            std::wstring name = object.names[i].name;
            std::wstring upper = name, lower = name;
            CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
            CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
            // The exact, all-upper and all-lower spellings must each map to the same id.
            for (const std::wstring& spelling : {name, upper, lower}) {
                DISPID id = DISPID_UNKNOWN;
                EXPECT_EQ(S_OK, DispIdOf(dispatch, spelling.c_str(), id)) << Narrow(spelling);
                EXPECT_EQ(object.names[i].id, id) << Narrow(spelling);
            }
        }
        DISPID id = 0;
        // A name neither object has gives DISP_E_UNKNOWNNAME.
        EXPECT_EQ(DISP_E_UNKNOWNNAME, DispIdOf(dispatch, L"NoSuchMember", id));
    }
}

TEST_F(Server, ToolbarMembersAnswerThroughInvokeAndDirectly)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MyMeshvane, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&dispatch)));
    VARIANT status;
    VariantInit(&status);
    // Through Invoke, ToolbarEnable0 returns a VT_I4 of 1, and ToolbarCallback0 returns S_OK.
    ASSERT_EQ(S_OK, InvokeByName(dispatch, L"ToolbarEnable0", {}, &status));
    EXPECT_EQ(VT_I4, V_VT(&status));
    EXPECT_EQ(1, V_I4(&status));
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"ToolbarCallback0", {}));

    CComPtr<IMyMeshvane> dual;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IMyMeshvane, reinterpret_cast<void**>(&dual)));
    long direct = 0;
    // The same members called through the vtable give the same results.
    EXPECT_EQ(S_OK, dual->ToolbarEnable0(&direct));
    EXPECT_EQ(1, direct);
    EXPECT_EQ(S_OK, dual->ToolbarCallback0());
}

TEST_F(Server, FourExportsByNameWithOrdinalsOneToFour)
{
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    // Ordinals 1 to 4 must resolve to the same addresses as the four names, in alphabetical order.
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(dll.Module(), names[ordinal - 1]);
        ASSERT_NE(nullptr, byName) << names[ordinal - 1];
        EXPECT_EQ(byName, GetProcAddress(dll.Module(), MAKEINTRESOURCEA(ordinal))) << names[ordinal - 1];
    }
    // No export has ordinal 5.
    EXPECT_EQ(nullptr, GetProcAddress(dll.Module(), MAKEINTRESOURCEA(5)));
}

TEST_F(Server, CanUnloadOnlyWhenNoObjectFactoryOrServerLockIsHeld)
{
    // With nothing held, the DLL may unload.
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        {
            CComPtr<IUnknown> object;
            ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                             reinterpret_cast<void**>(&object)));
            // A live object holds the DLL until the object is released at the end of this scope.
            EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
        }
        EXPECT_EQ(S_OK, dll.CanUnloadNow());

        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, CoGetClassObject(*c.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory)));
        // A client's reference to a factory also holds the DLL.
        EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "a factory held by a client";
        ASSERT_EQ(S_OK, factory->LockServer(TRUE));
        factory.Release();
        // After LockServer(TRUE), releasing the factory is not enough to allow unloading.
        EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "a server lock without its unlock";

        ASSERT_EQ(S_OK, CoGetClassObject(*c.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory)));
        // The unlock can come through a fresh factory. The lock is then balanced and unloading is
        // allowed again.
        ASSERT_EQ(S_OK, factory->LockServer(FALSE));
        factory.Release();
        EXPECT_EQ(S_OK, dll.CanUnloadNow());
    }
}

}  // namespace
