// Add-ins loaded from the registry the way the host loads them, with the real Meshvane.dll:
// what it puts into the host at connect, its event sink, and what is left after unloading.
#include <algorithm>

#include "MyMeshvane.h"
#include "atlmfc/handles.h"
#include "hostsim/host.h"
#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// The HKLM key whose subkeys list the add-ins; the bad-entries test adds two subkeys here and
// removes them again.
const wchar_t kAddinsKey[] = L"SOFTWARE\\SolidWorks\\AddIns";

// LoadLibraryW is given backslashes, so the build-time path's forward slashes are swapped.
std::wstring WindowsPath(const char* path)
{
    std::wstring out = Widen(path);
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

// Calls one of the DLL's registration exports.
HRESULT CallServerExport(const char* name)
{
    // The DLL is loaded for this one call and freed afterwards. A load failure is returned as the
    // HRESULT of the Win32 error.
    HMODULE module = LoadLibraryW(WindowsPath(HOSTSIM_ADDIN_DLL).c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    // The cast goes through void* to turn GetProcAddress's result into the export's function type.
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    // A missing export is reported as E_NOTIMPL.
    HRESULT hr = entry ? entry() : E_NOTIMPL;
    FreeLibrary(module);
    return hr;
}

// COM, the host's type library and the add-in's registration for one test.
class AddinHost : public ::testing::Test {
protected:
    // The order matters: COM first, then the host type library at version 21 for the add-in's
    // event sink, then the add-in's registration, and last the host app. A failed ASSERT ends the
    // test here.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(RegisterHostTypeLibrary(WindowsPath(HOSTSIM_TLB).c_str(), 21), S_OK);
        ASSERT_EQ(CallServerExport("DllRegisterServer"), S_OK);
        ASSERT_EQ(CreateHostApp(&app), S_OK);
    }
    // Add-ins are unloaded while the app still exists. CoFreeUnusedLibraries runs before
    // DllUnregisterServer and CoUninitialize.
    void TearDown() override
    {
        if (app) UnloadAddins(app);
        app.Release();
        CoFreeUnusedLibraries();
        EXPECT_EQ(CallServerExport("DllUnregisterServer"), S_OK);
        UnregisterHostTypeLibrary(21);
        CoUninitialize();
    }

    // The record of Meshvane's add-in among those loaded.
    AddinRecord Meshvane()
    {
        // This returns the first record carrying Meshvane's CLSID. When there is none it records a
        // failure and returns an empty record, so callers go on with default fields.
        for (const auto& record : Addins(app))
            if (IsEqualCLSID(record.clsid, CLSID_MyMeshvane)) return record;
        ADD_FAILURE() << "Meshvane was not loaded";
        return {};
    }

    // Tabs belong to an add-in by cookie, in the order CommandTabs lists them.
    std::vector<CommandTabView> TabsOf(long cookie)
    {
        std::vector<CommandTabView> tabs;
        for (const auto& tab : CommandTabs(app))
            if (tab.cookie == cookie) tabs.push_back(tab);
        return tabs;
    }

    CComPtr<IHostApp> app;
};

// Besides checking the bitmap's size and 24 bits per pixel, this requires that the icon's file no
// longer exists: INVALID_FILE_ATTRIBUTES means the temporary file was removed after it was read.
void ExpectIcon(const std::optional<IconView>& icon, long width, long height, const char* which)
{
    ASSERT_TRUE(icon) << which;
    EXPECT_TRUE(icon->read) << which << ": " << Narrow(icon->path);
    EXPECT_TRUE(icon->validBitmap) << which;
    EXPECT_EQ(icon->width, width) << which;
    EXPECT_EQ(icon->height, height) << which;
    EXPECT_EQ(icon->bitsPerPixel, 24) << which;
    EXPECT_EQ(GetFileAttributesW(icon->path.c_str()), INVALID_FILE_ATTRIBUTES) << which << ": temporary file left";
}

}  // namespace

TEST_F(AddinHost, MeshvaneConnectsWithItsCommandsTabsSaveAsTypeAndEvents)
{
    ASSERT_EQ(LoadAddins(app), S_OK);
    const AddinRecord record = Meshvane();
    EXPECT_EQ(record.title, L"Meshvane for SolidWorks");
    EXPECT_EQ(record.created, S_OK);
    EXPECT_EQ(record.connectResult, S_OK);
    EXPECT_EQ(record.connected, VARIANT_TRUE);
    EXPECT_TRUE(record.loaded);
    ASSERT_NE(record.cookie, 0);
    EXPECT_TRUE(CallbackObject(app, record.cookie));

    auto groups = CommandGroups(app);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const CommandGroupView& g) { return g.cookie == record.cookie; });
    ASSERT_NE(group, groups.end());
    EXPECT_EQ(group->userId, 1);
    EXPECT_EQ(group->title, L"Meshvane");
    EXPECT_EQ(group->tooltip, L"Meshvane for SolidWorks");
    EXPECT_EQ(group->hint, L"Meshvane for SolidWorks");
    // The item strips hold four images each: 64 / 16 for the small strip and 96 / 24 for the large
    // one.
    ExpectIcon(group->smallItemIcons, 64, 16, "small item icons");
    ExpectIcon(group->largeItemIcons, 96, 24, "large item icons");
    ExpectIcon(group->smallGroupIcon, 16, 16, "small group icon");
    ExpectIcon(group->largeGroupIcon, 24, 24, "large group icon");
    EXPECT_EQ(group->groupOption, 3);
    EXPECT_EQ(group->toolbarShown, 1);
    EXPECT_EQ(group->menuShown, 1);
    EXPECT_TRUE(group->activated);
    ASSERT_EQ(group->items.size(), 3u);
    const wchar_t* const names[] = {L"Export", L"Help", L"About"};
    const wchar_t* const callbacks[] = {L"CMeshvane_Export", L"CMeshvane_Help", L"CMeshvane_About"};
    // The indices skip 2; all three fall within the four-image strips.
    const long images[] = {0, 1, 3};
    std::vector<long> ids;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group->items[i].name, names[i]);
        EXPECT_EQ(group->items[i].callback, callbacks[i]);
        EXPECT_EQ(group->items[i].imageIndex, images[i]);
        EXPECT_EQ(group->items[i].enableMethod, L"");
        EXPECT_EQ(group->items[i].options, 3);
        ASSERT_TRUE(group->items[i].commandId);
        ids.push_back(*group->items[i].commandId);
    }

    auto tabs = TabsOf(record.cookie);
    ASSERT_EQ(tabs.size(), 3u);
    // The three tabs come in document types 2, 3, 1; each holds one box with the three command ids
    // in item order.
    const long types[] = {2, 3, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs[i].docType, types[i]);
        EXPECT_EQ(tabs[i].name, L"Meshvane");
        ASSERT_EQ(tabs[i].boxes.size(), 1u);
        EXPECT_EQ(tabs[i].boxes[0].commandIds, ids);
        EXPECT_EQ(tabs[i].boxes[0].textStyles, (std::vector<long>{2, 2, 2}));
    }

    std::vector<SaveAsTypeView> saveAs;
    for (const auto& type : SaveAsTypes(app))
        if (type.cookie == record.cookie) saveAs.push_back(type);
    ASSERT_EQ(saveAs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The save-as types cover document types 1 and 2 only, which is why the drawing save below
        // finds nothing.
        EXPECT_EQ(saveAs[i].docType, static_cast<long>(i + 1));
        EXPECT_EQ(saveAs[i].callback, L"CMeshvane_SaveAs");
        EXPECT_EQ(saveAs[i].description, L"3D Studio 3DS Files (*.3ds) [Tavrin]");
        EXPECT_EQ(saveAs[i].extension, L"3DS");
    }

    // The add-in's sink reads each event from the registered type library; every event,
    // handled or not, is answered S_OK.
    EXPECT_GE(EventConnectionCount(app), 1);
    // FireEvent returns one answer per connected sink, so every sink must answer S_OK, even to
    // event 99.
    for (HRESULT answer : FireEvent(app, 4, L"C:\\models\\a.sldprt")) EXPECT_EQ(answer, S_OK);
    for (HRESULT answer : FireEvent(app, 12, static_cast<IDispatch*>(nullptr), 3)) EXPECT_EQ(answer, S_OK);
    for (HRESULT answer : FireEvent(app, 5)) EXPECT_EQ(answer, S_OK);
    for (HRESULT answer : FireEvent(app, 99)) EXPECT_EQ(answer, S_OK);
    // Proof that the sink read event 4's description at version 21.0: a call without its
    // one argument is refused.
    const auto refused = FireEvent(app, 4);
    EXPECT_NE(std::find(refused.begin(), refused.end(), DISP_E_BADPARAMCOUNT), refused.end());

    // Nothing to save a drawing as; no such command.
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind": "drawing"})"), nullptr), S_OK);
    EXPECT_EQ(RunSaveAs(app, L"C:\\out\\drawing.3ds"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(RunCommand(app, record.cookie, L"Import"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

TEST_F(AddinHost, UnloadTakesTheUserInterfaceOutButTabsStayForTheNextConnect)
{
    // This baseline is taken while the app is alive. After the app is released at the end, one
    // reference fewer must remain, so the add-in may hold none.
    const long references = LiveReferences();
    ASSERT_EQ(LoadAddins(app), S_OK);
    const long firstCookie = Meshvane().cookie;
    const long sinks = EventConnectionCount(app);
    ASSERT_EQ(UnloadAddins(app), S_OK);

    const AddinRecord record = Meshvane();
    EXPECT_FALSE(record.loaded);
    ASSERT_TRUE(record.disconnectResult);
    EXPECT_EQ(*record.disconnectResult, E_NOTIMPL) << "the add-in's disconnect always answers E_NOTIMPL";
    EXPECT_EQ(record.disconnected, VARIANT_TRUE) << "its sink was unadvised";
    EXPECT_FALSE(CallbackObject(app, firstCookie));
    // Unloading drops exactly one event connection.
    EXPECT_EQ(EventConnectionCount(app), sinks - 1);
    for (const auto& group : CommandGroups(app)) EXPECT_NE(group.cookie, firstCookie);
    for (const auto& type : SaveAsTypes(app)) EXPECT_NE(type.cookie, firstCookie) << "removed with \"3ds\"";
    // The command group and save-as types go with the first cookie, but its three tabs remain.
    EXPECT_EQ(TabsOf(firstCookie).size(), 3u);

    // Connecting again finds the three tabs and adds none.
    ASSERT_EQ(LoadAddins(app), S_OK);
    long secondCookie = 0;
    // Meshvane() could return the unloaded first record, so the new connection is found by
    // filtering on loaded.
    for (const auto& addin : Addins(app))
        if (addin.loaded && IsEqualCLSID(addin.clsid, CLSID_MyMeshvane)) secondCookie = addin.cookie;
    ASSERT_NE(secondCookie, 0);
    EXPECT_NE(secondCookie, firstCookie);
    // The reconnect creates no tabs under its new cookie; the old tabs are still listed under the
    // first cookie.
    EXPECT_TRUE(TabsOf(secondCookie).empty());
    auto tabs = TabsOf(firstCookie);
    ASSERT_EQ(tabs.size(), 3u);
    for (const auto& tab : tabs) EXPECT_EQ(tab.boxes.size(), 1u);
    EXPECT_EQ(SaveAsTypes(app).size() >= 2, true);
    ASSERT_EQ(UnloadAddins(app), S_OK);

    app.Release();
    EXPECT_EQ(LiveReferences(), references - 1) << "the add-in let go of every host object";
}

TEST_F(AddinHost, BadEntriesInTheAddinListAreReportedAndTheRestLoads)
{
    // One name is not in class-id form; the other has that form, and the test expects creating it
    // to fail.
    const wchar_t* const bad[] = {L"not-a-class-id", L"{6E1C5A10-4F3B-4C7E-9B0D-00000000BAD1}"};
    {
        // The key is closed at the end of the block, before the host reads the list.
        CRegKey list;
        ASSERT_EQ(list.Create(HKEY_LOCAL_MACHINE, kAddinsKey), ERROR_SUCCESS);
        for (const wchar_t* name : bad) {
            CRegKey entry;
            ASSERT_EQ(entry.Create(list, name), ERROR_SUCCESS);
        }
    }
    HRESULT loaded = LoadAddins(app);
    {
        CRegKey list;
        ASSERT_EQ(list.Open(HKEY_LOCAL_MACHINE, kAddinsKey), ERROR_SUCCESS);
        for (const wchar_t* name : bad) list.DeleteSubKey(name);
    }
    // The overall load reports failure, yet Meshvane still loads and connects.
    EXPECT_TRUE(FAILED(loaded));
    int failed = 0;
    for (const auto& record : Addins(app)) {
        if (record.key == bad[0] || record.key == bad[1]) {
            ++failed;
            EXPECT_TRUE(FAILED(record.created)) << Narrow(record.key);
            EXPECT_EQ(record.cookie, 0);
            EXPECT_FALSE(record.loaded);
        }
    }
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(Meshvane().loaded);
    EXPECT_EQ(Meshvane().connected, VARIANT_TRUE);
}

TEST_F(AddinHost, WithoutTheHostTypeLibraryEventsAreIgnored)
{
    // Without the type library the sink still connects, but it answers S_OK even to event 4 with
    // no argument, unlike the refusal in the first test. TearDown unregisters the library again
    // and ignores the result.
    ASSERT_EQ(UnregisterHostTypeLibrary(21), S_OK);
    ASSERT_EQ(LoadAddins(app), S_OK);
    ASSERT_TRUE(Meshvane().connected);
    EXPECT_GE(EventConnectionCount(app), 1);
    for (HRESULT answer : FireEvent(app, 4)) EXPECT_EQ(answer, S_OK);
    for (HRESULT answer : FireEvent(app, 4, L"C:\\a.sldprt")) EXPECT_EQ(answer, S_OK);
}
