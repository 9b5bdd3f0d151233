// The add-in object of the real Meshvane.dll with a recording host: connect and disconnect,
// the user interface it puts into the host, the event sink, and what it holds when.
#include <gtest/gtest.h>

#include <olectl.h>

#include "fake_host.h"
#include "resource.h"
#include "server_support.h"
#include "uidriver.h"

using namespace addintest;
using fakehost::HostState;

namespace {

// Passed to ConnectToHost. The logs expect it back, for example in "ObtainCommandManager(7)" and
// as the first Save-As argument.
const long kCookie = 7;

// The host's event type library, as a host of revision 21 registers it, for the length of a
// scope. The file states version 21.0: the system loads a registered library only at the
// version the file itself states, so a library of another version cannot be registered under
// 21.0. (Registry version keys are hexadecimal: this one is "15.0".)
class HostEventLibrary
{
public:
    // The library is loaded without registering it and then registered explicitly with its full
    // path. m_hr keeps the first failure, so Result tells the test whether it may rely on the
    // registration.
    HostEventLibrary()
    {
        const std::wstring path = HostTypeLibPath();
        CComPtr<ITypeLib> lib;
        m_hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
        if (FAILED(m_hr)) return;
        CComBSTR fullPath(path.c_str());
        m_hr = RegisterTypeLib(lib, fullPath, nullptr);
    }
    // Unregisters version 21.0 and then deletes the library's whole key, so nothing registered
    // under that library id remains. Neither result is checked.
    ~HostEventLibrary()
    {
        UnRegisterTypeLib(LIBID_SldWorks, 21, 0, 0, SYS_WIN64);
        CRegKey libraries;
        if (libraries.Open(HKEY_CLASSES_ROOT, L"TypeLib") == ERROR_SUCCESS)
            libraries.RecurseDeleteKey(GuidText(LIBID_SldWorks).c_str());
    }
    HostEventLibrary(const HostEventLibrary&) = delete;
    HostEventLibrary& operator=(const HostEventLibrary&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr = E_FAIL;
};

// The VARIANT owns a new BSTR, which the caller must clear.
VARIANT Text(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

VARIANT Number(long value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// Holds no reference of its own, so it must never be cleared: clearing would release a reference
// it never took.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;  // borrowed: not cleared
    return v;
}

// The add-in's next request for memory, refused once when set.
bool g_refuseMemory = false;

// Stands in for the DLL's malloc. When the flag is set, it refuses exactly one request and clears
// the flag.
void* __cdecl RefusableMalloc(size_t size)
{
    if (!g_refuseMemory) return malloc(size);
    g_refuseMemory = false;  // once: what handles the failure may need memory itself
    return nullptr;
}

// What the add-in asked the shell to open, as "verb|file"; reported as opened.
std::vector<std::wstring> g_shellOpened;

// Records the request instead of opening anything. Any value above 32 is what ShellExecuteW
// callers treat as success.
HINSTANCE WINAPI RecordShellOpen(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    g_shellOpened.push_back(std::wstring(verb ? verb : L"") + L"|" + (file ? file : L""));
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// Members are built in declaration order: the apartment, the loaded DLL, then its registration.
// `state` is declared before `host`, so it outlives the host as NewHost requires.
class AddinWithHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(com.Result()));
        ASSERT_NE(nullptr, dll.Module());
        ASSERT_EQ(S_OK, registered.Result());
        // A snapshot of the temporary bitmap files, which NoNewTempFiles compares against later.
        tempBefore = TempBitmapFiles();
    }
    void TearDown() override
    {
        // The host lets go first (the sink dies with the add-in), then the add-in goes.
        state.Forget();
        addin.Release();
        host.Release();
    }

    // A new add-in object and a new host on `state` with its current options.
    void Start()
    {
        state.Forget();
        addin.Release();
        host.Release();
        state.calls.clear();
        state.icons.clear();
        host = fakehost::NewHost(state);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MyMeshvane, nullptr, CLSCTX_INPROC_SERVER, IID_ISwAddin,
                                         reinterpret_cast<void**>(&addin)));
    }

    void Connect()
    {
        VARIANT_BOOL connected = VARIANT_FALSE;
        ASSERT_EQ(S_OK, addin->ConnectToHost(HostDispatch(), kCookie, &connected));
        ASSERT_EQ(VARIANT_TRUE, connected);
    }

    VARIANT_BOOL Disconnect()
    {
        // 12345 is neither VARIANT_TRUE nor VARIANT_FALSE, so the test can tell whether the add-in
        // wrote the flag at all. DisconnectFromHost is expected to return E_NOTIMPL whatever the
        // flag says.
        VARIANT_BOOL disconnected = 12345;
        EXPECT_EQ(E_NOTIMPL, addin->DisconnectFromHost(&disconnected));
        return disconnected;
    }

    // The IDispatch that IHostApp derives from, the same one the host answers QueryInterface for
    // IDispatch with.
    IDispatch* HostDispatch() { return static_cast<IDispatch*>(host.p); }

    std::wstring RegisterCallbackCall() const
    {
        HMODULE module = GetModuleHandleW(L"Meshvane.dll");
        // The DLL's module handle converted to long, the value the add-in is expected to pass and
        // the fake logs through Num.
        long instance = static_cast<long>(reinterpret_cast<LONG_PTR>(module));
        return L"RegisterCallbackObject(" + std::to_wstring(instance) + L"," + std::to_wstring(kCookie) + L")";
    }

    bool NoNewTempFiles() const { return TempBitmapFiles() == tempBefore; }

    ComApartment com;
    ServerDll dll;
    RegisteredServer registered{dll};
    HostState state;
    CComPtr<IHostApp> host;
    CComPtr<ISwAddin> addin;
    std::vector<std::wstring> tempBefore;
};

const wchar_t kDescription[] = L"3D Studio 3DS Files (*.3ds) [Tavrin]";

// Builds two calls, for document types 1 and 2. The verb is "Add" or "Remove", and the extension
// is given exactly as each log spells it: "3DS" when adding, "3ds" when removing.
std::vector<std::wstring> SaveAsCalls(const wchar_t* verb, const wchar_t* extension)
{
    std::vector<std::wstring> calls;
    for (int type : {1, 2})
        calls.push_back(std::wstring(verb) + L"SaveAsFileType(7,CMeshvane_SaveAs," + kDescription + L"," + extension +
                        L"," + std::to_wstring(type) + L")");
    return calls;
}

// The full group set-up in order: four icon setters with the sizes Icon logs, the option, three
// items, then showing and activating the group. That makes 12 calls in all.
std::vector<std::wstring> GroupCalls()
{
    return {
        L"NewCommandGroup(1,Meshvane,Meshvane for SolidWorks,Meshvane for SolidWorks,-1)",
        L"group.SetSmallItemIcons(64x16)",
        L"group.SetLargeItemIcons(96x24)",
        L"group.SetSmallGroupIcon(16x16)",
        L"group.SetLargeGroupIcon(24x24)",
        L"group.SetGroupOption(3)",
        L"group.AppendCommandItem(Export,-1,Export a 3DS file,Export,0,CMeshvane_Export,,0,3)",
        L"group.AppendCommandItem(Help,-1,Display the Meshvane for SolidWorks help file,Help,1,CMeshvane_Help,,0,3)",
        L"group.AppendCommandItem(About,-1,Display the Meshvane for SolidWorks about box,About,3,CMeshvane_About,,0,3)",
        L"group.SetToolbarShown(1)",
        L"group.SetMenuShown(1)",
        L"group.ActivateGroup()",
    };
}

// For one document type: make the tab and its box, read the three item ids, then append them. The
// ids 4100 to 4102 come from FakeGroup's 4100 plus index.
std::vector<std::wstring> NewTabCalls(long type)
{
    const std::wstring t = std::to_wstring(type);
    return {
        L"NewCommandTab(" + t + L",Meshvane)",
        L"tab" + t + L".NewTabBox()",
        L"group.GetItemCommandId(0)",
        L"group.GetItemCommandId(1)",
        L"group.GetItemCommandId(2)",
        L"box" + t + L".AppendCommands(3,[4100,4101,4102],[2,2,2])",
    };
}

void Append(std::vector<std::wstring>& to, const std::vector<std::wstring>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

TEST_F(AddinWithHost, ConnectMakesEveryHostCallInOrder)
{
    Start();
    Connect();

    // The add-in first gets the manager, registers its callback and reads the revision. It then
    // adds the Save-As types, builds the group, visits document types 2, 3 and 1, and advises
    // last.
    std::vector<std::wstring> expected = {L"ObtainCommandManager(7)", RegisterCallbackCall(), L"GetRevisionText()"};
    Append(expected, SaveAsCalls(L"Add", L"3DS"));
    Append(expected, GroupCalls());
    for (long type : {2, 3, 1}) {
        expected.push_back(L"FindCommandTab(" + std::to_wstring(type) + L",Meshvane)");
        Append(expected, NewTabCalls(type));
    }
    expected.push_back(L"Advise()");
    EXPECT_EQ(expected, state.calls) << fakehost::Describe(state.calls);

    // The registered callback is the add-in's own IMyMeshvane.
    CComPtr<IMyMeshvane> dual;
    ASSERT_EQ(S_OK, addin->QueryInterface(IID_IMyMeshvane, reinterpret_cast<void**>(&dual)));
    // Compares raw interface pointers, so the host must hold exactly the add-in's IMyMeshvane
    // dispatch pointer and not some other interface.
    EXPECT_EQ(static_cast<IDispatch*>(dual.p), state.callback.p);
    EXPECT_EQ(1u, state.sinks.size());
}

TEST_F(AddinWithHost, IconFilesHoldTheBitmapsDuringTheCallAndAreGoneAfterwards)
{
    Start();
    Connect();
    const int ids[] = {IDB_ITEM_ICONS_SMALL, IDB_ITEM_ICONS_LARGE, IDB_GROUP_ICON_SMALL, IDB_GROUP_ICON_LARGE};
    ASSERT_EQ(4u, state.icons.size());
    for (size_t i = 0; i < 4; ++i) {
        const fakehost::IconCall& icon = state.icons[i];
        SCOPED_TRACE(Narrow(icon.setter));
        EXPECT_TRUE(icon.existed) << Narrow(icon.path);
        // Icon read the file while the setter ran. Its pixel rows must equal the matching bitmap
        // resource of the DLL, and the file must be gone afterwards.
        ASSERT_TRUE(icon.valid) << icon.why;
        Picture resource;
        std::string why;
        ASSERT_TRUE(ReadBitmapResource(dll.Module(), ids[i], resource, why)) << why;
        EXPECT_TRUE(resource.rows == icon.picture.rows);
        EXPECT_FALSE(FileExists(icon.path)) << Narrow(icon.path);
    }
    EXPECT_TRUE(NoNewTempFiles());
}

TEST_F(AddinWithHost, AfterConnectTheAddinHoldsOnlyTheHostAndItsCommandManager)
{
    Start();
    Connect();
    auto live = fakehost::LiveObjects();
    // Held by the host alone: the group, the three tabs and their boxes.
    for (const wchar_t* name : {L"group", L"tab1", L"tab2", L"tab3", L"box1", L"box2", L"box3"}) {
        // A count of 1 means only the host's own reference is left. The boxes stay alive through
        // their tabs.
        ASSERT_EQ(1u, live.count(name)) << Narrow(name) << ": " << fakehost::DescribeLive();
        EXPECT_EQ(1, live[name]) << Narrow(name);
    }
    EXPECT_EQ(2, live[L"manager"]) << "the host's reference and the add-in's";
    EXPECT_EQ(2, live[L"host"]) << "the test's reference and the add-in's";
    // The bitmap provider is gone with AddHostUi: only the object the host holds remains.
    addin.Release();
    // The test's reference is released, but the host's callback still keeps the DLL loaded.
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "the host holds the add-in through its callback";
}

TEST_F(AddinWithHost, DisconnectRemovesTheUserInterfaceThenUnadvisesAndReleasesEverything)
{
    Start();
    Connect();
    // Saved before the log is cleared, so the expected Unadvise can name the cookie.
    const DWORD cookie = state.lastCookie;
    state.calls.clear();
    EXPECT_EQ(VARIANT_TRUE, Disconnect());

    std::vector<std::wstring> expected = {L"DeleteCommandGroup(1)"};
    Append(expected, SaveAsCalls(L"Remove", L"3ds"));
    expected.push_back(L"Unadvise(" + std::to_wstring(cookie) + L")");
    EXPECT_EQ(expected, state.calls) << fakehost::Describe(state.calls);
    EXPECT_TRUE(state.sinks.empty());

    // The tabs stay with the host; the add-in holds nothing of it any more.
    auto live = fakehost::LiveObjects();
    // The group is gone because DeleteCommandGroup erased the host's last reference to it.
    EXPECT_EQ(0u, live.count(L"group")) << fakehost::DescribeLive();
    EXPECT_EQ(1, live[L"host"]);
    EXPECT_EQ(1, live[L"manager"]);
    EXPECT_EQ(1, live[L"tab1"]);
    state.Forget();
    live = fakehost::LiveObjects();
    // After Forget, only the host object is left, held by the test.
    EXPECT_EQ(1u, live.size()) << fakehost::DescribeLive();
    EXPECT_EQ(1, live[L"host"]);

    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "the test still holds the add-in";
    addin.Release();
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

TEST_F(AddinWithHost, UnloadableOnceTheHostReleasedTheAddinAfterDisconnect)
{
    Start();
    Connect();
    // The host keeps the add-in through the callback object it was given.
    CComPtr<IDispatch> callback = state.callback;
    addin.Release();
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    CComPtr<ISwAddin> viaHost;
    // The registered callback is the add-in itself, so it answers ISwAddin.
    ASSERT_EQ(S_OK, callback->QueryInterface(IID_ISwAddin, reinterpret_cast<void**>(&viaHost)));
    VARIANT_BOOL disconnected = VARIANT_FALSE;
    EXPECT_EQ(E_NOTIMPL, viaHost->DisconnectFromHost(&disconnected));
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    viaHost.Release();
    callback.Release();
    state.Forget();
    // Only after the host has dropped its references too can the DLL unload.
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

TEST_F(AddinWithHost, ExistingTabIsLeftUntouched)
{
    state.options.existingTabs = {3};
    Start();
    Connect();
    // 17 skips the three opening calls, the two Save-As calls and the 12 group calls, leaving the
    // tab calls and the advise.
    std::vector<std::wstring> tabCalls(state.calls.begin() + 17, state.calls.end());
    std::vector<std::wstring> expected = {L"FindCommandTab(2,Meshvane)"};
    Append(expected, NewTabCalls(2));
    expected.push_back(L"FindCommandTab(3,Meshvane)");
    expected.push_back(L"FindCommandTab(1,Meshvane)");
    Append(expected, NewTabCalls(1));
    expected.push_back(L"Advise()");
    EXPECT_EQ(expected, tabCalls) << fakehost::Describe(state.calls);
    // Only the host's reference remains: the add-in released the tab it found and did not build a
    // box on it.
    EXPECT_EQ(1, fakehost::LiveObjects()[L"tab3"]) << "the found tab was released";
}

TEST_F(AddinWithHost, ConnectAgainAfterDisconnectAdvisesAnewAndFindsTheTabs)
{
    Start();
    Connect();
    const DWORD first = state.lastCookie;
    EXPECT_EQ(VARIANT_TRUE, Disconnect());
    state.calls.clear();
    Connect();

    std::vector<std::wstring> expected = {L"ObtainCommandManager(7)", RegisterCallbackCall(), L"GetRevisionText()"};
    Append(expected, SaveAsCalls(L"Add", L"3DS"));
    Append(expected, GroupCalls());
    // The tabs made at the first connect still sit in state.tabs, so each type is only found and
    // none is made again.
    for (long type : {2, 3, 1}) expected.push_back(L"FindCommandTab(" + std::to_wstring(type) + L",Meshvane)");
    expected.push_back(L"Advise()");
    EXPECT_EQ(expected, state.calls) << fakehost::Describe(state.calls);
    ASSERT_EQ(1u, state.sinks.size());
    // nextCookie has advanced, so the second advise must get a different cookie from the first.
    EXPECT_NE(first, state.lastCookie);

    state.calls.clear();
    EXPECT_EQ(VARIANT_TRUE, Disconnect());
    EXPECT_EQ(L"Unadvise(" + std::to_wstring(state.lastCookie) + L")", state.calls.back());
}

TEST_F(AddinWithHost, DisconnectFlagTellsWhetherTheUnadviseSucceeded)
{
    struct Case
    {
        const char* what;
        HRESULT advise;
        HRESULT unadvise;
        VARIANT_BOOL flag;
        bool unadviseCalled;
    } cases[] = {
        {"both succeed", S_OK, S_OK, VARIANT_TRUE, true},
        {"unadvise fails", S_OK, E_FAIL, VARIANT_FALSE, true},
        {"advise failed at connect", CONNECT_E_ADVISELIMIT, S_OK, VARIANT_FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.options.adviseResult = c.advise;
        state.options.unadviseResult = c.unadvise;
        Start();
        Connect();  // reports success whatever the advise gave
        state.calls.clear();
        EXPECT_EQ(c.flag, Disconnect());
        // True only when the last logged call begins with "Unadvise(". When advise failed at
        // connect, no Unadvise should follow.
        EXPECT_EQ(c.unadviseCalled, !state.calls.empty() && state.calls.back().find(L"Unadvise(") == 0)
            << fakehost::Describe(state.calls);
        // Released all the same.
        EXPECT_EQ(1, fakehost::LiveObjects()[L"host"]) << fakehost::DescribeLive();
        EXPECT_EQ(1, fakehost::LiveObjects()[L"manager"]);
    }
}

TEST_F(AddinWithHost, AnObjectThatIsNotAHostApplicationIsRefused)
{
    Start();
    CComPtr<IDispatch> stranger = fakehost::NewStranger();
    VARIANT_BOOL connected = VARIANT_TRUE;
    EXPECT_EQ(E_NOINTERFACE, addin->ConnectToHost(stranger, kCookie, &connected));
    EXPECT_EQ(VARIANT_FALSE, connected);
    // A count of 1 is only the test's reference. The stranger logs to its own state, so any call
    // would not show in `state`.
    EXPECT_EQ(1, fakehost::LiveObjects()[L"stranger"]) << "nothing of it is kept";
    connected = VARIANT_TRUE;
    EXPECT_EQ(E_NOINTERFACE, addin->ConnectToHost(nullptr, kCookie, &connected));
    EXPECT_EQ(VARIANT_FALSE, connected);
    // Neither refused connect reached the host.
    EXPECT_TRUE(state.calls.empty());

    // A disconnect without a host has nothing to undo; a real host connects afterwards.
    EXPECT_EQ(VARIANT_FALSE, Disconnect());
    Connect();
    EXPECT_EQ(1u, state.sinks.size());
}

TEST_F(AddinWithHost, SetUpSkipsWhatNeedsAnObjectTheHostDidNotGive)
{
    struct Case
    {
        const char* what;
        bool manager, group, tabs, boxes;
        std::vector<std::wstring> uiCalls;  // between the Save-As types and the advise
    };
    // The two cases' expected user-interface calls. Without tabs, each type is searched and a tab
    // requested. Without boxes, a box is requested as well. In neither case are item ids read or
    // commands appended.
    std::vector<std::wstring> noTabs = GroupCalls(), noBoxes = GroupCalls();
    for (long type : {2, 3, 1}) {
        const std::wstring t = std::to_wstring(type);
        Append(noTabs, {L"FindCommandTab(" + t + L",Meshvane)", L"NewCommandTab(" + t + L",Meshvane)"});
        Append(noBoxes, {L"FindCommandTab(" + t + L",Meshvane)", L"NewCommandTab(" + t + L",Meshvane)",
                         L"tab" + t + L".NewTabBox()"});
    }
    const Case cases[] = {
        {"no command manager", false, true, true, true, {}},
        {"no command group", true, false, true, true, {GroupCalls()[0]}},
        {"no command tabs", true, true, false, true, noTabs},
        {"no tab boxes", true, true, true, false, noBoxes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.options.giveCommandManager = c.manager;
        state.options.giveGroup = c.group;
        state.options.giveTabs = c.tabs;
        state.options.giveBoxes = c.boxes;
        Start();
        Connect();
        std::vector<std::wstring> expected = {L"ObtainCommandManager(7)", RegisterCallbackCall(), L"GetRevisionText()"};
        Append(expected, SaveAsCalls(L"Add", L"3DS"));
        Append(expected, c.uiCalls);
        expected.push_back(L"Advise()");
        EXPECT_EQ(expected, state.calls) << fakehost::Describe(state.calls);
        EXPECT_TRUE(NoNewTempFiles());

        state.calls.clear();
        EXPECT_EQ(VARIANT_TRUE, Disconnect());
        expected.clear();
        // The add-in deletes the group whenever it has a manager, even in the case where the host
        // gave no group.
        if (c.manager) expected.push_back(L"DeleteCommandGroup(1)");
        Append(expected, SaveAsCalls(L"Remove", L"3ds"));
        expected.push_back(L"Unadvise(" + std::to_wstring(state.lastCookie) + L")");
        EXPECT_EQ(expected, state.calls) << fakehost::Describe(state.calls);
        // The test still holds the add-in.
        EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    }
}

// Event 4 (a document was opened) takes the document's name. Fired without it, the sink
// refuses the call when it found the event's description in the host's type library, and
// ignores the event when it did not: so the wrong call shows which library version the sink
// asked for.
TEST_F(AddinWithHost, RevisionTextChoosesTheEventLibraryVersion)
{
    HostEventLibrary library;
    ASSERT_EQ(S_OK, library.Result());
    CComPtr<ITypeLib> registeredAt21;
    // Checks that the library loads at 21.0 from the registry before any case depends on it.
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_SldWorks, 21, 0, 0, &registeredAt21));
    registeredAt21.Release();
    struct Case
    {
        const char* what;
        bool hasRevision;
        const wchar_t* revision;
        bool readsVersion21;
    } cases[] = {
        {"21.0.0", true, L"21.0.0", true},      {"leading blanks and a sign", true, L" +21.5", true},
        {"21 then letters", true, L"21abc", true}, {"13.2.0", true, L"13.2.0", false},
        {"full-width digits, read after the ANSI conversion", true, L"\uFF12\uFF11.0.0", true},
        {"not a number", true, L"abc", false},   {"empty", true, L"", false},
        {"no text at all", false, L"", false},
    };
    // A revision whose leading whole number is 21 selects version 21, as in " +21.5" and "21abc".
    // The others ("13.2.0", "abc", an empty text, or no text at all) do not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.options.hasRevision = c.hasRevision;
        state.options.revision = c.revision;
        Start();
        Connect();
        ASSERT_EQ(1u, state.sinks.size());
        std::vector<HRESULT> wrong = state.Fire(4, {});
        // The sink's answer to event 4 fired with no argument.
        EXPECT_EQ(std::vector<HRESULT>{c.readsVersion21 ? DISP_E_BADPARAMCOUNT : S_OK}, wrong);
        VARIANT name = Text(L"C:\\models\\bracket.sldprt");
        // With the document name given, both paths answer S_OK.
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, state.Fire(4, {name}));
        VariantClear(&name);
        EXPECT_EQ(VARIANT_TRUE, Disconnect());
    }
}

TEST_F(AddinWithHost, EveryHostEventIsAnsweredWithSOk)
{
    HostEventLibrary library;
    ASSERT_EQ(S_OK, library.Result());
    Start();
    Connect();
    ASSERT_EQ(1u, state.sinks.size());
    // Passed as an object argument. The count checked after the events shows whether any handler
    // kept it.
    CComPtr<IDispatch> sheet = fakehost::NewStranger();
    struct Event
    {
        DISPID id;
        std::vector<VARIANT> args;
    } events[] = {
        {4, {Text(L"C:\\models\\bracket.sldprt")}},
        {5, {}},
        {11, {}},
        {12, {Object(sheet), Number(3)}},
        {1, {}},
        {13, {Text(L"C:\\models\\missing.sldprt")}},
        {2, {}},
        {99, {Number(1)}},
    };
    for (Event& event : events) {
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, state.Fire(event.id, event.args)) << "event " << event.id;
        // Only BSTRs are cleared, because the object VARIANT borrows its pointer.
        for (VARIANT& v : event.args)
            if (V_VT(&v) == VT_BSTR) VariantClear(&v);
    }
    EXPECT_EQ(1, fakehost::LiveObjects()[L"stranger"]) << "the handlers keep no argument";
}

TEST_F(AddinWithHost, CommandsWithoutAHostShowNothingAndAnswerSOk)
{
    Start();
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, addin->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    uidriver::Driver ui(1000);
    VARIANT path = Text(L"C:\\models\\bracket.3ds");
    // The add-in has not connected, so no command may show a window, and each one still answers
    // S_OK.
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"CMeshvane_Export", {}));
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"CMeshvane_Help", {}));
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"CMeshvane_About", {}));
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"CMeshvane_SaveAs", {path}));
    VariantClear(&path);
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(ui.Windows().empty()) << ui.Report();
}

TEST_F(AddinWithHost, AboutByNameShowsTheAboutBox)
{
    Start();
    Connect();
    uidriver::Driver ui;
    ui.Expect(uidriver::Step().Ok());
    EXPECT_EQ(S_OK, InvokeByName(state.callback, L"CMeshvane_About", {}));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // The caption of the box the driver dismissed must begin with the about prefix.
    EXPECT_EQ(0u, ui.ForStep(0)->caption.find(L"About Meshvane for ")) << uidriver::Narrow(ui.ForStep(0)->caption);
}

TEST_F(AddinWithHost, SaveAsByNameWithoutTheExtensionWarnsAndAnswersSOk)
{
    state.options.hasActiveDocument = true;
    Start();
    Connect();
    uidriver::Driver ui;
    ui.Expect(uidriver::Step().Ok());
    VARIANT path = Text(L"C:\\models\\bracket.stl");
    EXPECT_EQ(S_OK, InvokeByName(state.callback, L"CMeshvane_SaveAs", {path}));
    VariantClear(&path);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // The path ends in ".stl", so the add-in must warn about the extension instead of saving.
    EXPECT_TRUE(ui.ForStep(0)->HasText(L"Please specify a file name with an .3ds extension")) << ui.Report();
    EXPECT_EQ(0u, ui.ForStep(0)->caption.find(L"Meshvane for ")) << uidriver::Narrow(ui.ForStep(0)->caption);
}

TEST_F(AddinWithHost, SaveAsPathEndsAtItsFirstNul)
{
    // Windows would create "bracket.exe": the ".3ds" behind the NUL must not count.
    state.options.hasActiveDocument = true;
    Start();
    Connect();
    uidriver::Driver ui;
    ui.Expect(uidriver::Step().Ok());
    static const wchar_t hidden[] = L"C:\\models\\bracket.exe\0.3ds";
    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    // The length excludes only the final terminator, so the BSTR holds "…bracket.exe", a NUL, then
    // ".3ds". The extension check must stop at the first NUL and warn.
    V_BSTR(&path) = SysAllocStringLen(hidden, static_cast<UINT>(sizeof(hidden) / sizeof(hidden[0]) - 1));
    EXPECT_EQ(S_OK, InvokeByName(state.callback, L"CMeshvane_SaveAs", {path}));
    VariantClear(&path);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(ui.ForStep(0)->HasText(L"Please specify a file name with an .3ds extension")) << ui.Report();
}

TEST_F(AddinWithHost, ReleasedWithoutDisconnectItUnadvisesItsSinkFirst)
{
    Start();
    Connect();
    const DWORD cookie = state.lastCookie;
    ASSERT_EQ(1u, state.sinks.size());
    state.calls.clear();
    // The host lets the add-in go without disconnecting it.
    state.callback.Release();
    addin.Release();
    EXPECT_EQ(std::vector<std::wstring>{L"Unadvise(" + std::to_wstring(cookie) + L")"}, state.calls)
        << fakehost::Describe(state.calls);
    EXPECT_TRUE(state.sinks.empty());
    // No sink is left, so Fire asks no one and returns an empty list.
    EXPECT_TRUE(state.Fire(4, {}).empty()) << "no event reaches the freed add-in";
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

TEST_F(AddinWithHost, ConnectThatRunsOutOfMemoryFailsAndTakesOutWhatItPutIn)
{
    // Long enough that reading it takes memory of the add-in's own.
    state.options.revision = L"21.0.0 (a build description longer than a short text holds)";
    Start();
    VARIANT_BOOL connected = 12345;
    HRESULT hr = S_OK;
    {
        // For this scope, the DLL's imported malloc is replaced, so only the add-in's own requests
        // are refused.
        ImportPatch memory(dll.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&RefusableMalloc));
        ASSERT_TRUE(memory.Active());
        g_refuseMemory = true;
        hr = addin->ConnectToHost(HostDispatch(), kCookie, &connected);
        // Reset in case the add-in never asked for memory, so later allocations are not refused.
        g_refuseMemory = false;
    }
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(VARIANT_FALSE, connected);
    EXPECT_TRUE(state.sinks.empty());
    EXPECT_TRUE(state.groups.empty());
    auto live = fakehost::LiveObjects();
    EXPECT_EQ(1, live[L"host"]) << "only the test's reference";
    // The add-in released everything it had taken before failing.
    EXPECT_EQ(1, live[L"manager"]) << "only the host's reference";
    // The next connect goes through.
    Connect();
    EXPECT_EQ(1u, state.sinks.size());
}

TEST_F(AddinWithHost, HelpByNameOpensTheHelpFileBesideTheLoadedDll)
{
    Start();
    Connect();
    wchar_t module[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameW(GetModuleHandleW(L"Meshvane.dll"), module, MAX_PATH));
    std::wstring expected(module);
    // The help file is expected in the folder of the loaded DLL, not in the working folder.
    expected = expected.substr(0, expected.rfind(L'\\') + 1) + L"Meshvane.chm";
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The DLL's folder must differ from the test program's, or the test could not tell the two
    // folders apart.
    ASSERT_NE(0, _wcsnicmp(program, expected.c_str(), expected.rfind(L'\\') + 1)) << "not the test program's folder";

    g_shellOpened.clear();
    uidriver::Driver ui(1000);  // no box may appear
    {
        ImportPatch shell(dll.Module(), "SHELL32.dll", "ShellExecuteW", reinterpret_cast<void*>(&RecordShellOpen));
        ASSERT_TRUE(shell.Active());
        EXPECT_EQ(S_OK, InvokeByName(state.callback, L"CMeshvane_Help", {}));
    }
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(ui.Windows().empty()) << ui.Report();
    // Exactly one shell request, with the "open" verb and the help path beside the DLL.
    EXPECT_EQ(std::vector<std::wstring>{L"open|" + expected}, g_shellOpened);
}

}  // namespace
