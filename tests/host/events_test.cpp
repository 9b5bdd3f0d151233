// The application's events: its connection point, advising and unadvising sinks, and firing
// an event to every advised sink.
#include <olectl.h>

#include "hostsim/host.h"
#include "recording_dispatch.h"
#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// Gets the container, then the point for DIID_IHostAppEvents. EXPECT is used instead of ASSERT
// because ASSERT cannot return from a function with a value, so a failure yields a null pointer
// the callers check.
CComPtr<IConnectionPoint> EventPoint(IHostApp* app)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    if (container) {
        EXPECT_EQ(container->FindConnectionPoint(DIID_IHostAppEvents, &point), S_OK);
    }
    return point;
}

}  // namespace

TEST(Events, ContainerOffersOnlyTheEventInterface)
{
    CComPtr<IHostApp> app;
    ASSERT_EQ(CreateHostApp(&app), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    // Only the event interface has a point; plain IDispatch is refused and the out pointer stays
    // null.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(point);
    ASSERT_EQ(container->FindConnectionPoint(DIID_IHostAppEvents, &point), S_OK);
    IID iid = IID_NULL;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID_IHostAppEvents));
    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    // The container reached back from the point must be the application itself, compared through
    // IUnknown as COM identity requires.
    CComPtr<IUnknown> a, b;
    app->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    back->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p);
}

TEST(Events, AdvisedSinksGetEventsWithTheirArgumentsUntilUnadvised)
{
    // The sinks outlive the application, so their reference counts can still be read after it is
    // gone; second answers each call with E_FAIL, as the fired results show.
    RecordingDispatch first, second({}, E_FAIL);
    {
        CComPtr<IHostApp> app;
        ASSERT_EQ(CreateHostApp(&app), S_OK);
        auto point = EventPoint(app);
        ASSERT_TRUE(point);
        DWORD one = 0, two = 0;
        ASSERT_EQ(point->Advise(&first, &one), S_OK);
        ASSERT_EQ(point->Advise(&second, &two), S_OK);
        // Cookies must differ and be non-zero; 0 is what a refused Advise writes, as the
        // refused-sink test shows.
        EXPECT_NE(one, two);
        EXPECT_NE(one, 0u);
        EXPECT_EQ(EventConnectionCount(app), 2);
        EXPECT_EQ(first.references, 2) << "the host holds the sink while it is advised";

        // FireEvent returns one HRESULT per advised sink in advising order, and a failing sink
        // does not stop the call to the others.
        EXPECT_EQ(FireEvent(app, 4, L"C:\\models\\a.sldprt"), (std::vector<HRESULT>{S_OK, E_FAIL}));
        EXPECT_EQ(FireEvent(app, 12, static_cast<IDispatch*>(&second), 7L), (std::vector<HRESULT>{S_OK, E_FAIL}));
        EXPECT_EQ(FireEvent(app, 5), (std::vector<HRESULT>{S_OK, E_FAIL}));
        ASSERT_EQ(first.calls.size(), 3u);
        EXPECT_EQ(first.calls[0].member, 4);
        EXPECT_EQ(first.calls[0].flags, DISPATCH_METHOD);
        EXPECT_EQ(first.calls[0].arguments, (std::vector<std::wstring>{L"bstr:C:\\models\\a.sldprt"}));
        EXPECT_EQ(first.calls[1].arguments, (std::vector<std::wstring>{L"dispatch", L"i4:7"}));
        EXPECT_TRUE(first.calls[2].arguments.empty());

        // Enumeration lists both, with their cookies.
        CComPtr<IEnumConnections> connections;
        ASSERT_EQ(point->EnumConnections(&connections), S_OK);
        CONNECTDATA data[3] = {};
        ULONG fetched = 0;
        EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 2u);
        EXPECT_EQ(data[0].dwCookie, one);
        EXPECT_EQ(data[1].dwCookie, two);
        // Each CONNECTDATA holds a reference to its sink that the caller must release, else
        // first.references could not fall back to 1 below.
        for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
        connections.Release();  // its snapshot holds the sinks too

        EXPECT_EQ(point->Unadvise(one), S_OK);
        // A cookie works once; a reused or unknown cookie gives CONNECT_E_NOCONNECTION.
        EXPECT_EQ(point->Unadvise(one), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(first.references, 1);
        // Only second is left, so there is one result, its E_FAIL, and first records no further
        // call.
        EXPECT_EQ(FireEvent(app, 11), (std::vector<HRESULT>{E_FAIL}));
        EXPECT_EQ(first.calls.size(), 3u);
        // A new point object for the same events sees the same connections.
        EXPECT_EQ(EventPoint(app)->Unadvise(two), S_OK);
        // With no sink left, firing returns an empty list.
        EXPECT_TRUE(FireEvent(app, 11).empty());
    }
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 1);
}

TEST(Events, SinkWithoutTheEventInterfaceIsRefused)
{
    CComPtr<IHostApp> app;
    ASSERT_EQ(CreateHostApp(&app), S_OK);
    RecordingDispatch plain({}, S_OK, false);
    // Preset to 99, so the check shows that a refused Advise writes 0 into the cookie, and the
    // host keeps no reference to the sink.
    DWORD cookie = 99;
    EXPECT_EQ(EventPoint(app)->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(EventConnectionCount(app), 0);
    EXPECT_EQ(plain.references, 1);
}

TEST(Events, ConnectionObjectsAreAllReleased)
{
    // Enumerators and their clones are made and dropped while a sink is advised; afterwards both
    // the reference count and the count of live objects must be back where they began.
    const long before = LiveReferences(), objects = LiveObjects();
    RecordingDispatch sink;
    {
        CComPtr<IHostApp> app;
        ASSERT_EQ(CreateHostApp(&app), S_OK);
        auto point = EventPoint(app);
        DWORD cookie = 0;
        point->Advise(&sink, &cookie);
        CComPtr<IEnumConnections> connections, copy;
        point->EnumConnections(&connections);
        connections->Clone(&copy);
        point->Unadvise(cookie);
    }
    EXPECT_EQ(LiveReferences(), before);
    EXPECT_EQ(LiveObjects(), objects);
}
