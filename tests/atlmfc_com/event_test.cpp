// IDispEventImpl: a sink advised on a small connection-point source of the test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <olectl.h>

#include "test_module.h"

namespace {

// An event source with one connection point for DTestEvents.
class CTestSource : public CComObjectRootEx<CComSingleThreadModel>,
                    public IConnectionPointContainer,
                    public IConnectionPoint
{
public:
    // Both interfaces resolve to this same object, so FindConnectionPoint and
    // GetConnectionPointContainer answer through _InternalQueryInterface on it.
    BEGIN_COM_MAP(CTestSource)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
        COM_INTERFACE_ENTRY(IConnectionPoint)
    END_COM_MAP()

    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Only DTestEvents has a connection point here; any other IID gets CONNECT_E_NOCONNECTION with
    // the out pointer already nulled.
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        if (!InlineIsEqualGUID(riid, DIID_DTestEvents)) return CONNECT_E_NOCONNECTION;
        return _InternalQueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(ppCP));
    }
    STDMETHOD(GetConnectionInterface)(IID* piid) override
    {
        *piid = DIID_DTestEvents;
        return S_OK;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override
    {
        return _InternalQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
    }
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override
    {
        CComPtr<IDispatch> events;
        // The sink must answer the event IID itself; a sink that only answers IDispatch cannot
        // connect.
        HRESULT hr = sink->QueryInterface(DIID_DTestEvents, reinterpret_cast<void**>(&events));
        if (FAILED(hr)) return CONNECT_E_CANNOTCONNECT;
        *cookie = ++m_next;
        m_sinks[*cookie] = events;
        return S_OK;
    }
    // map::erase returns how many entries went, so an unknown or already removed cookie yields
    // CONNECT_E_NOCONNECTION.
    STDMETHOD(Unadvise)(DWORD cookie) override { return m_sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION; }
    STDMETHOD(EnumConnections)(IEnumConnections**) override { return E_NOTIMPL; }

    // Fires event `id` with `args` in declaration order; the last sink's answer.
    HRESULT Fire(DISPID id, std::vector<VARIANT> args)
    {
        // DISPPARAMS carries arguments last first, so the list is reversed: Fire(2, {text, count})
        // puts count at index 0 and text at index 1. An empty list sends a null array, and with no
        // sinks connected the answer stays E_FAIL.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        HRESULT hr = E_FAIL;
        for (auto& entry : m_sinks)
            hr = entry.second->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                      nullptr);
        return hr;
    }
    size_t Connections() const { return m_sinks.size(); }

private:
    DWORD m_next = 100;
    // One IDispatch reference per advised sink, keyed by its cookie; releasing the source releases
    // them all.
    std::map<DWORD, CComPtr<IDispatch>> m_sinks;
};

// The sink base uses control id 0 and the test type library at version 1.0; its type-info holder
// _tih is a static member, shared by every CTestSink.
typedef IDispEventImpl<0, class CTestSink, &DIID_DTestEvents, &LIBID_MeshvaneTestLib, 1, 0> TestSinkBase;

// Bases as an add-in object has them: a dual interface of its own, a plain interface and
// the event sink.
class CTestSink : public CComObjectRootEx<CComSingleThreadModel>,
                  public IDispatchImpl<ITestWidget, &IID_ITestWidget, &LIBID_MeshvaneTestLib, 1, 0>,
                  public ITestPlain,
                  public TestSinkBase
{
public:
    // DTestEvents is not in this map, so the owner itself answers E_NOINTERFACE for it; the event
    // interface lives only on the sink identity from GetSinkDispatch.
    BEGIN_COM_MAP(CTestSink)
        COM_INTERFACE_ENTRY(ITestWidget)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ITestPlain)
    END_COM_MAP()

    STDMETHOD(Greet)(BSTR, BSTR* result) override
    {
        *result = SysAllocString(L"sink");
        return S_OK;
    }
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override
    {
        *sum = a * b;
        // This Add multiplies: the owner test passes 6 and 7 and expects 42.
        return S_OK;
    }

    // Entries for events 1, 2 and 4 use control id 0, the id of TestSinkBase; event 3 is mapped
    // only for control id 1, which no base of this class uses, so it reaches no handler.
    BEGIN_SINK_MAP(CTestSink)
        SINK_ENTRY_EX(0, DIID_DTestEvents, 1, OnFired)
        SINK_ENTRY_EX(0, DIID_DTestEvents, 2, OnMessage)
        SINK_ENTRY_EX(1, DIID_DTestEvents, 3, OnOtherControl)
        SINK_ENTRY_EX(0, DIID_DTestEvents, 4, OnMeasured)
    END_SINK_MAP()

    STDMETHOD(Ping)(LONG* value) override
    {
        *value = 3;
        return S_OK;
    }

    // A virtual handler, called through the vtable.
    virtual HRESULT __stdcall OnFired()
    {
        calls.push_back(L"Fired");
        return fireResult;
    }
    // A non-virtual handler with converted arguments.
    HRESULT __stdcall OnMessage(BSTR text, long count)
    {
        calls.push_back(L"Message " + std::wstring(text ? text : L"(null)") + L" " + std::to_wstring(count));
        return S_OK;
    }
    HRESULT __stdcall OnOtherControl()
    {
        calls.push_back(L"Other");
        return S_OK;
    }
    // std::to_wstring writes six decimals, so 2.5 is recorded as "Measured 2.500000".
    virtual HRESULT __stdcall OnMeasured(double value)
    {
        calls.push_back(L"Measured " + std::to_wstring(value));
        return S_OK;
    }

    std::vector<std::wstring> calls;
    // What OnFired answers; a test sets it to E_ABORT to see a handler's failure come back through
    // Fire.
    HRESULT fireResult = S_OK;
};

// The returned VARIANT owns a new BSTR; in EventTest it passes through Args so TearDown can free
// it.
VARIANT Text(const wchar_t* s)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
    return v;
}

VARIANT Long(long n)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CComObject<CTestSource>* rawSource = nullptr;
        ASSERT_EQ(S_OK, CComObject<CTestSource>::CreateInstance(&rawSource));
        source = rawSource;
        sourceUnknown = static_cast<IConnectionPointContainer*>(rawSource);
        CComObject<CTestSink>* rawSink = nullptr;
        ASSERT_EQ(S_OK, CComObject<CTestSink>::CreateInstance(&rawSink));
        sink = rawSink;
        // _tih is static, so a test that changes its library id or version would carry that into
        // later tests; each SetUp restores the registered library at version 1.0.
        TestSinkBase::_tih.m_plibid = &LIBID_MeshvaneTestLib;
        TestSinkBase::_tih.m_wMajor = 1;
        TestSinkBase::_tih.m_wMinor = 0;
    }
    void TearDown() override
    {
        // VARIANT copies are shallow, so the BSTRs handed to Fire are the same ones recorded here,
        // and they are freed once, after all firing is done.
        for (VARIANT& v : owned) VariantClear(&v);
    }
    std::vector<VARIANT> Args(std::vector<VARIANT> args)
    {
        // Keeps a copy of each argument for TearDown and hands the list on unchanged.
        owned.insert(owned.end(), args.begin(), args.end());
        return args;
    }

    // Declared first, so COM is up before the registration and the objects are made, and is shut
    // down last.
    ComScope com;
    TestTypeLibRegistration registration;
    CComPtr<CComObject<CTestSource>> source;
    // An uncounted pointer into source; it stays valid while source holds the object.
    IUnknown* sourceUnknown = nullptr;
    CComPtr<CComObject<CTestSink>> sink;
    std::vector<VARIANT> owned;
};

TEST_F(EventTest, MappedHandlersAreCalledWithTheirArguments)
{
    ASSERT_EQ(S_OK, registration.result);
    // 0xFEFEFEFE marks a sink that is not advised; the first advise on this fresh source then
    // yields 101 from its counter.
    EXPECT_EQ(0xFEFEFEFEu, sink->m_dwEventCookie);
    ASSERT_EQ(S_OK, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    EXPECT_EQ(101u, sink->m_dwEventCookie);

    EXPECT_EQ(S_OK, source->Fire(1, {}));
    EXPECT_EQ(S_OK, source->Fire(2, Args({Text(L"hi"), Long(3)})));
    // Arguments are converted to the described types.
    EXPECT_EQ(S_OK, source->Fire(2, Args({Long(12), Text(L"5")})));
    VARIANT d;
    VariantInit(&d);
    V_VT(&d) = VT_R8;
    V_R8(&d) = 2.5;
    // d holds no allocation, so it needs no entry in owned.
    EXPECT_EQ(S_OK, source->Fire(4, {d}));
    EXPECT_EQ((std::vector<std::wstring>{L"Fired", L"Message hi 3", L"Message 12 5", L"Measured 2.500000"}),
              sink->calls);

    // A handler's failure is the event's answer for an event that returns HRESULT.
    sink->fireResult = E_ABORT;
    EXPECT_EQ(E_ABORT, source->Fire(1, {}));

    // The owner's own dispatch interface is unaffected by the sink beside it.
    CComQIPtr<IDispatch> owner(static_cast<ITestPlain*>(sink.p));
    ASSERT_TRUE(owner);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = 6;
    V_VT(&args[1]) = VT_I4;
    V_I4(&args[1]) = 7;
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, owner->Invoke(9, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    EXPECT_EQ(42, V_I4(&result));
}

TEST_F(EventTest, UnmappedOrUnconvertibleEventsCallNothing)
{
    ASSERT_EQ(S_OK, registration.result);
    ASSERT_EQ(S_OK, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    // Both are answered S_OK without calling any handler.
    EXPECT_EQ(S_OK, source->Fire(3, {}));   // mapped for another control id only
    EXPECT_EQ(S_OK, source->Fire(99, {}));  // not in the map, not in the library
    // "many" cannot become a long, and one argument is too few for OnMessage's two, so each fails
    // before the handler runs.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, source->Fire(2, Args({Text(L"hi"), Text(L"many")})));
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, source->Fire(2, Args({Text(L"hi")})));
    EXPECT_TRUE(sink->calls.empty());
}

TEST_F(EventTest, WithoutTheTypeLibraryTheEventIsAnsweredAndIgnored)
{
    ASSERT_EQ(S_OK, registration.result);
    ASSERT_EQ(S_OK, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    EXPECT_EQ(S_OK, source->Fire(1, {}));
    ASSERT_EQ(1u, sink->calls.size());

    // A version that is not registered: the holder loads again and fails.
    TestSinkBase::_tih.m_wMajor = 2;
    // Version 2.0 is not registered, so loading fails; the event is still answered S_OK but no
    // handler is called.
    EXPECT_EQ(S_OK, source->Fire(1, {}));
    EXPECT_EQ(1u, sink->calls.size());

    // A library id of GUID_NULL makes the holder take the sink's own id and version.
    static const GUID unknownLib = {0x1b2c3d4e, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    TestSinkBase::_tih.m_plibid = &GUID_NULL;
    sink->m_libid = unknownLib;
    sink->m_wMajorVerNum = 1;
    // The holder now points at the sink's m_libid, whose id is not registered, so again nothing is
    // called.
    EXPECT_EQ(S_OK, source->Fire(1, {}));
    EXPECT_EQ(1u, sink->calls.size());
    EXPECT_EQ(&sink->m_libid, TestSinkBase::_tih.m_plibid);

    sink->m_libid = LIBID_MeshvaneTestLib;
    // With the sink's id set to the registered library at major version 1, the load succeeds, the
    // handler runs and the holder records major version 1.
    EXPECT_EQ(S_OK, source->Fire(1, {}));
    EXPECT_EQ(2u, sink->calls.size());
    EXPECT_EQ(1, TestSinkBase::_tih.m_wMajor);

    // The sink going away leaves the holder without a pointer into it.
    sink->DispEventUnadvise(sourceUnknown, &DIID_DTestEvents);
    // Releasing the sink resets the holder's library pointer to GUID_NULL, so the static no longer
    // points at the sink's m_libid.
    sink.Release();
    EXPECT_EQ(&GUID_NULL, TestSinkBase::_tih.m_plibid);
}

TEST(EventWithoutRegistrationTest, HandlerIsNotCalled)
{
    ComScope com;
    CComObject<CTestSource>* rawSource = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestSource>::CreateInstance(&rawSource));
    CComPtr<CComObject<CTestSource>> source(rawSource);
    CComObject<CTestSink>* rawSink = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestSink>::CreateInstance(&rawSink));
    CComPtr<CComObject<CTestSink>> sink(rawSink);
    // Only the source is given, so the event IID from the sink's template arguments is used; with
    // no registration in this test neither event reaches a handler, not even the argument-less
    // one.
    ASSERT_EQ(S_OK, sink->DispEventAdvise(static_cast<IConnectionPointContainer*>(rawSource)));
    EXPECT_EQ(S_OK, source->Fire(1, {}));
    EXPECT_EQ(S_OK, source->Fire(2, {}));
    EXPECT_TRUE(sink->calls.empty());
}

TEST_F(EventTest, AdviseTwiceFailsAndUnadviseResetsTheCookie)
{
    ASSERT_EQ(S_OK, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    DWORD cookie = sink->m_dwEventCookie;
    // A second advise while connected is refused with E_FAIL and leaves the cookie and the single
    // connection as they were.
    EXPECT_EQ(E_FAIL, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    EXPECT_EQ(cookie, sink->m_dwEventCookie);
    EXPECT_EQ(1u, source->Connections());

    EXPECT_EQ(S_OK, sink->DispEventUnadvise(sourceUnknown, &DIID_DTestEvents));
    EXPECT_EQ(0xFEFEFEFEu, sink->m_dwEventCookie);
    EXPECT_EQ(0u, source->Connections());
    EXPECT_EQ(CONNECT_E_NOCONNECTION, sink->DispEventUnadvise(sourceUnknown, &DIID_DTestEvents));

    ASSERT_EQ(S_OK, sink->DispEventAdvise(sourceUnknown, &DIID_DTestEvents));
    // The source's counter keeps running, so the new cookie is 102, not the 101 given up above.
    EXPECT_NE(0xFEFEFEFEu, sink->m_dwEventCookie);
    EXPECT_NE(cookie, sink->m_dwEventCookie);
    EXPECT_EQ(1u, source->Connections());

    // A source without the connection point: the error, and the sink stays unadvised.
    static const IID otherEvents = {0x2b2c3d4e, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    CComObject<CTestSink>* rawOther = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestSink>::CreateInstance(&rawOther));
    CComPtr<CComObject<CTestSink>> other(rawOther);
    // FindConnectionPoint refuses the unknown IID; that error comes back unchanged and the cookie
    // stays at the unadvised mark.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, other->DispEventAdvise(sourceUnknown, &otherEvents));
    EXPECT_EQ(0xFEFEFEFEu, other->m_dwEventCookie);
}

TEST_F(EventTest, SinkIsAnIdentityOfItsOwnThatDoesNotCount)
{
    // The sink identity answers IUnknown and DTestEvents with itself and refuses the owner's
    // interfaces, and its AddRef and Release leave the owner's count unchanged.
    IDispatch* dispatch = sink->GetSinkDispatch();
    void* p = nullptr;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IUnknown, &p));
    EXPECT_EQ(static_cast<void*>(dispatch), p);
    ASSERT_EQ(S_OK, dispatch->QueryInterface(DIID_DTestEvents, &p));
    EXPECT_EQ(static_cast<void*>(dispatch), p);
    EXPECT_EQ(E_NOINTERFACE, dispatch->QueryInterface(IID_ITestPlain, &p));
    LONG before = sink->m_dwRef;
    dispatch->AddRef();
    dispatch->AddRef();
    dispatch->Release();
    EXPECT_EQ(before, sink->m_dwRef);

    // The owner does not answer the event interface; its IDispatch is its dual interface.
    EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(DIID_DTestEvents, &p));
    CComPtr<IDispatch> ownerDispatch;
    ASSERT_EQ(S_OK, sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ownerDispatch)));
    EXPECT_NE(dispatch, ownerDispatch.p);
    // The one extra reference is ownerDispatch, still held.
    EXPECT_EQ(before + 1, sink->m_dwRef);
}

}  // namespace
