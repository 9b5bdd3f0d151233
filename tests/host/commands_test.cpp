// The host's side of an add-in's user interface: command groups and their items and icons,
// command tabs and boxes, Save-As file types, callback objects, running commands and Save As.
#include "hostsim/host.h"
#include "recording_dispatch.h"
#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// Obtains the command manager for one add-in cookie; a failing call is reported, but the possibly
// null manager is still returned.
CComPtr<IHostCommandManager> Manager(IHostApp* app, long cookie)
{
    CComPtr<IHostCommandManager> manager;
    EXPECT_EQ(app->ObtainCommandManager(cookie, &manager), S_OK);
    EXPECT_TRUE(manager);
    return manager;
}

// Every group made here has the tooltip "tip", the hint "hint" and position -1, which the expected
// call log in CallsAreLoggedAndFailuresInjectable spells out.
CComPtr<IHostCommandGroup> NewGroup(IHostCommandManager* manager, long userId, const wchar_t* title)
{
    CComPtr<IHostCommandGroup> group;
    EXPECT_EQ(manager->NewCommandGroup(userId, CComBSTR(title), CComBSTR(L"tip"), CComBSTR(L"hint"), -1, &group),
              S_OK);
    EXPECT_TRUE(group);
    return group;
}

// Appends an item at position -1 with hint "h", tooltip "t", no enable method, user id 0 and
// options 3; -99 marks an index the host never wrote, and the host numbers items from 0 in the
// order they are appended.
long Append(IHostCommandGroup* group, const wchar_t* name, const wchar_t* callback, long image = 0)
{
    long index = -99;
    EXPECT_EQ(group->AppendCommandItem(CComBSTR(name), -1, CComBSTR(L"h"), CComBSTR(L"t"), image, CComBSTR(callback),
                                       CComBSTR(L""), 0, 3, &index),
              S_OK);
    return index;
}

// A BMP file of width x height at 24 bits per pixel, rows padded to four bytes.
std::string Bitmap(int width, int height)
{
    // Each row is rounded up to a multiple of four bytes, e.g. width 5 gives 15 bytes and a stride
    // of 16, while width 64 gives 192, already a multiple of four, so 64 x 16 has 3072 pixel
    // bytes.
    const int stride = (width * 3 + 3) / 4 * 4;
    const int pixels = stride * height;
    // 54 bytes of headers (a 14-byte file header and a 40-byte info header) come first; the pixel
    // bytes are left zero. 64 x 16 gives a file of 3126 bytes.
    std::string bytes(54 + pixels, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The header fields, little-endian: "BM", the file size at 2, the pixel data offset at 10, the
    // info header size at 14, width and height at 18 and 22, one plane at 26, 24 bits per pixel at
    // 28, and the pixel data size at 34; compression at 30 stays 0.
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, static_cast<uint32_t>(pixels));
    return bytes;
}

}  // namespace

TEST(Commands, GroupKeepsEveryArgumentAndReadsIconsDuringTheCall)
{
    ScratchDir dir;
    // A whole bitmap, a 24 x 24 bitmap cut to its first 100 bytes so that its header promises rows
    // the file does not hold, and a text file that is not a bitmap at all.
    const std::wstring good = dir.Write("items16.bmp", Bitmap(64, 16));
    const std::wstring truncated = dir.Write("short.bmp", Bitmap(24, 24).substr(0, 100));
    const std::wstring notBitmap = dir.Write("text.bmp", "hello, not a picture at all, just some text....");
    auto app = NewApp();
    auto manager = Manager(app, 7);
    CComPtr<IHostCommandGroup> group;
    ASSERT_EQ(manager->NewCommandGroup(1, CComBSTR(L"Meshvane"), CComBSTR(L"Tip"), CComBSTR(L"Hint"), -1, &group),
              S_OK);
    EXPECT_EQ(group->SetSmallItemIcons(CComBSTR(good.c_str())), S_OK);
    EXPECT_EQ(group->SetLargeItemIcons(CComBSTR(truncated.c_str())), S_OK);
    EXPECT_EQ(group->SetSmallGroupIcon(CComBSTR(notBitmap.c_str())), S_OK);
    // With an empty path the host reads nothing, yet it still keeps a record of the icon, as the
    // checks below show.
    EXPECT_EQ(group->SetLargeGroupIcon(CComBSTR(L"")), S_OK);
    // The add-in deletes its files at once: the host has what it read.
    DeleteFileW(good.c_str());
    EXPECT_EQ(group->SetGroupOption(3), S_OK);
    long index = -1;
    // Unlike the Append helper, this item has an enable method, user id 4 and image index 2, so
    // every argument can be told apart in the view.
    ASSERT_EQ(group->AppendCommandItem(CComBSTR(L"Export"), -1, CComBSTR(L"Export a file"), CComBSTR(L"Export"), 2,
                                       CComBSTR(L"Cb_Export"), CComBSTR(L"Cb_Enable"), 4, 3, &index),
              S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Append(group, L"Help", L"Cb_Help"), 1);
    EXPECT_EQ(group->SetToolbarShown(1), S_OK);
    EXPECT_EQ(group->SetMenuShown(0), S_OK);

    auto groups = CommandGroups(app);
    ASSERT_EQ(groups.size(), 1u);
    const CommandGroupView& view = groups[0];
    EXPECT_EQ(view.cookie, 7);
    EXPECT_EQ(view.userId, 1);
    EXPECT_EQ(view.title, L"Meshvane");
    EXPECT_EQ(view.tooltip, L"Tip");
    EXPECT_EQ(view.hint, L"Hint");
    EXPECT_EQ(view.position, -1);
    ASSERT_TRUE(view.smallItemIcons && view.largeItemIcons && view.smallGroupIcon && view.largeGroupIcon);
    EXPECT_TRUE(view.smallItemIcons->read);
    EXPECT_TRUE(view.smallItemIcons->validBitmap);
    EXPECT_EQ(view.smallItemIcons->width, 64);
    EXPECT_EQ(view.smallItemIcons->height, 16);
    EXPECT_EQ(view.smallItemIcons->bitsPerPixel, 24);
    // bytes is the whole file size, 3126 for 64 x 16, read before the file was deleted above.
    EXPECT_EQ(view.smallItemIcons->bytes, Bitmap(64, 16).size());
    EXPECT_TRUE(view.largeItemIcons->read);
    EXPECT_FALSE(view.largeItemIcons->validBitmap) << "pixel rows run past the end of the file";
    EXPECT_TRUE(view.smallGroupIcon->read);
    EXPECT_FALSE(view.smallGroupIcon->validBitmap);
    EXPECT_FALSE(view.largeGroupIcon->read);
    EXPECT_EQ(view.largeGroupIcon->path, L"");
    EXPECT_EQ(view.groupOption, 3);
    EXPECT_EQ(view.toolbarShown, 1);
    EXPECT_EQ(view.menuShown, 0);
    EXPECT_FALSE(view.activated);
    ASSERT_EQ(view.items.size(), 2u);
    const CommandItemView& item = view.items[0];
    EXPECT_EQ(item.name, L"Export");
    EXPECT_EQ(item.position, -1);
    EXPECT_EQ(item.hint, L"Export a file");
    EXPECT_EQ(item.tooltip, L"Export");
    EXPECT_EQ(item.imageIndex, 2);
    EXPECT_EQ(item.callback, L"Cb_Export");
    EXPECT_EQ(item.enableMethod, L"Cb_Enable");
    EXPECT_EQ(item.userId, 4);
    EXPECT_EQ(item.options, 3);
    // An item gets no command id until its group is activated, as the next test shows.
    EXPECT_FALSE(item.commandId);
}

TEST(Commands, CommandIdsComeWithActivationAndAreUniqueAcrossGroups)
{
    auto app = NewApp();
    auto first = NewGroup(Manager(app, 1), 1, L"A");
    auto second = NewGroup(Manager(app, 2), 1, L"B");
    for (const wchar_t* name : {L"X", L"Y", L"Z"}) Append(first, name, L"cb");
    Append(second, L"X", L"cb");

    long id = 12345;
    // Before activation the call answers E_UNEXPECTED and leaves the id as it was.
    EXPECT_EQ(first->GetItemCommandId(0, &id), E_UNEXPECTED);
    EXPECT_EQ(id, 12345);
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(first->ActivateGroup(&done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    ASSERT_EQ(second->ActivateGroup(&done), S_OK);
    Append(first, L"Late", L"cb");  // appended after activation: an id at once

    std::vector<long> ids;
    // The first group holds X, Y, Z and Late, so indexes 0 to 3 are all valid.
    for (long index = 0; index < 4; ++index) {
        ASSERT_EQ(first->GetItemCommandId(index, &id), S_OK) << index;
        ids.push_back(id);
    }
    ASSERT_EQ(second->GetItemCommandId(0, &id), S_OK);
    ids.push_back(id);
    // Sorting and looking for equal neighbours finds any repeat among the five ids, including
    // between the two items named X in different groups.
    std::vector<long> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "command ids repeat";
    // One past the last item and a negative index are both rejected.
    EXPECT_EQ(first->GetItemCommandId(4, &id), E_INVALIDARG);
    EXPECT_EQ(first->GetItemCommandId(-1, &id), E_INVALIDARG);

    auto groups = CommandGroups(app);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].activated);
    // items[3] is Late, which got its id when appended after activation.
    EXPECT_EQ(groups[0].items[3].commandId, ids[3]);
}

TEST(Commands, DeleteRemovesOnlyThatAddinsGroup)
{
    auto app = NewApp();
    auto mine = Manager(app, 1);
    auto theirs = Manager(app, 2);
    NewGroup(mine, 1, L"Mine");
    NewGroup(theirs, 1, L"Theirs");
    VARIANT_BOOL done = VARIANT_TRUE;
    // No group of this add-in has user id 5: the call still answers S_OK and says so through done.
    EXPECT_EQ(mine->DeleteCommandGroup(5, &done), S_OK);
    EXPECT_EQ(done, VARIANT_FALSE);
    // Both add-ins have a group with user id 1; only the group under this manager's cookie is
    // removed.
    EXPECT_EQ(mine->DeleteCommandGroup(1, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    auto groups = CommandGroups(app);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].title, L"Theirs");
    // A second manager for the same cookie sees the same groups.
    NewGroup(mine, 2, L"Again");
    EXPECT_EQ(Manager(app, 1)->DeleteCommandGroup(2, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
}

TEST(Commands, TabsAreFoundByTypeAndNameAndOutliveTheirGroup)
{
    auto app = NewApp();
    auto manager = Manager(app, 3);
    auto group = NewGroup(manager, 1, L"G");
    Append(group, L"A", L"cb");
    Append(group, L"B", L"cb");
    // Activation gives the items their command ids; a null done pointer is accepted.
    group->ActivateGroup(nullptr);
    long ids[2] = {};
    group->GetItemCommandId(0, &ids[0]);
    group->GetItemCommandId(1, &ids[1]);

    CComPtr<IHostCommandTab> tab;
    // A tab that is not there is no error: the call answers S_OK with a null tab.
    EXPECT_EQ(manager->FindCommandTab(2, CComBSTR(L"Meshvane"), &tab), S_OK);
    EXPECT_FALSE(tab);
    ASSERT_EQ(manager->NewCommandTab(2, CComBSTR(L"Meshvane"), &tab), S_OK);
    ASSERT_TRUE(tab);
    CComPtr<IHostCommandTabBox> box;
    ASSERT_EQ(tab->NewTabBox(&box), S_OK);
    // One text style for each command id, in the same order.
    const long styles[2] = {2, 1};
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(box->AppendCommands(2, ids, styles, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    // Releasing the tab and box does not remove them from the host; they are found again below.
    box.Release();
    tab.Release();

    struct Case {
        long docType;
        const wchar_t* name;
        bool found;
    };
    // A tab is found only by the same document type and exactly the same name: another case or a
    // trailing space does not match.
    const Case cases[] = {{2, L"Meshvane", true}, {1, L"Meshvane", false}, {3, L"Meshvane", false},
                          {2, L"meshvane", false}, {2, L"Meshvane ", false}};
    for (const Case& c : cases) {
        CComPtr<IHostCommandTab> found;
        EXPECT_EQ(manager->FindCommandTab(c.docType, CComBSTR(c.name), &found), S_OK);
        EXPECT_EQ(found.p != nullptr, c.found) << c.docType << " " << Narrow(c.name);
    }

    VARIANT_BOOL deleted = VARIANT_FALSE;
    // Deleting the group that gave the command ids leaves the tab and its box in place.
    manager->DeleteCommandGroup(1, &deleted);
    // Another add-in (or the same one connecting again) finds the tab.
    CComPtr<IHostCommandTab> again;
    // The manager of another cookie finds the tab, while the tab still records cookie 3, the one
    // that made it.
    EXPECT_EQ(Manager(app, 9)->FindCommandTab(2, CComBSTR(L"Meshvane"), &again), S_OK);
    EXPECT_TRUE(again);

    auto tabs = CommandTabs(app);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].cookie, 3);
    EXPECT_EQ(tabs[0].docType, 2);
    EXPECT_EQ(tabs[0].name, L"Meshvane");
    ASSERT_EQ(tabs[0].boxes.size(), 1u);
    EXPECT_EQ(tabs[0].boxes[0].commandIds, (std::vector<long>{ids[0], ids[1]}));
    EXPECT_EQ(tabs[0].boxes[0].textStyles, (std::vector<long>{2, 1}));
    // The group itself is gone, since it was deleted above.
    EXPECT_TRUE(CommandGroups(app).empty());
}

TEST(Commands, SaveAsTypesMatchExtensionsWithoutCase)
{
    auto app = NewApp();
    VARIANT_BOOL done = VARIANT_FALSE;
    const CComBSTR callback(L"Cb_SaveAs"), description(L"3D Studio");
    // Three registrations for cookie 4: "3DS" for document types 1 and 2, then "3ds" for type 2,
    // which matches the second one without regard to case and adds nothing.
    ASSERT_EQ(app->AddSaveAsFileType(4, callback, description, CComBSTR(L"3DS"), 1, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    ASSERT_EQ(app->AddSaveAsFileType(4, callback, description, CComBSTR(L"3DS"), 2, &done), S_OK);
    ASSERT_EQ(app->AddSaveAsFileType(4, callback, description, CComBSTR(L"3ds"), 2, &done), S_OK);  // the same one
    ASSERT_EQ(SaveAsTypes(app).size(), 2u);
    // The kept entry holds the extension as first given, "3DS", not the later "3ds".
    EXPECT_EQ(SaveAsTypes(app)[1].extension, L"3DS");

    RecordingDispatch addin({L"Cb_SaveAs"});
    // The callback object is kept under cookie 4, the cookie of the Save-As types; no object is
    // registered for cookie 5.
    ASSERT_EQ(app->RegisterCallbackObject(0x400000, &addin, 4, &done), S_OK);
    EXPECT_EQ(CallbackObject(app, 4).p, static_cast<IDispatch*>(&addin));
    EXPECT_FALSE(CallbackObject(app, 5));

    // No active document: nothing to save.
    EXPECT_EQ(RunSaveAs(app, L"C:\\out\\a.3ds"), E_UNEXPECTED);

    struct Case {
        const char* model;
        const wchar_t* path;
        HRESULT result;
    };
    // Part and assembly documents find a type and a drawing does not; the extension is taken only
    // from the file name, so a dot in a folder name neither matches nor hides the file's own
    // extension, and "3dsx" or "stl" do not match.
    const Case cases[] = {
        {R"({"kind": "part"})", L"C:\\out\\a.3ds", S_OK},
        {R"({"kind": "part"})", L"C:\\out\\B.3Ds", S_OK},
        {R"({"kind": "assembly"})", L"C:\\out.d\\c.3DS", S_OK},
        {R"({"kind": "drawing"})", L"C:\\out\\d.3ds", HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
        {R"({"kind": "part"})", L"C:\\out\\e.3dsx", HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
        {R"({"kind": "part"})", L"C:\\out.3ds\\noextension", HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
        {R"({"kind": "part"})", L"C:\\out\\f.stl", HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        addin.calls.clear();
        // Each case opens its own document, which the Save As then works on.
        ASSERT_EQ(OpenDocument(app, Parse(c.model), nullptr), S_OK);
        EXPECT_EQ(RunSaveAs(app, c.path), c.result) << Narrow(c.path);
        if (c.result == S_OK) {
            ASSERT_EQ(addin.calls.size(), 1u);
            // Member 1 is Cb_SaveAs, the first name the recording object knows (in the next test
            // Cb_Export, its second name, is member 2), called as a method with the path as its
            // one string argument.
            EXPECT_EQ(addin.calls[0].member, 1);
            EXPECT_EQ(addin.calls[0].flags, DISPATCH_METHOD);
            EXPECT_EQ(addin.calls[0].arguments, (std::vector<std::wstring>{L"bstr:" + std::wstring(c.path)}));
        } else {
            EXPECT_TRUE(addin.calls.empty()) << Narrow(c.path);
        }
    }

    // Removing with another case of the extension withdraws the type, for that document type only.
    ASSERT_EQ(app->RemoveSaveAsFileType(4, callback, description, CComBSTR(L"3ds"), 1, &done), S_OK);
    // Removing for document type 1 with "3ds" matches the "3DS" entry.
    EXPECT_EQ(done, VARIANT_TRUE);
    // A removal with another description matches nothing, so the type 2 entry stays.
    ASSERT_EQ(app->RemoveSaveAsFileType(4, callback, CComBSTR(L"other"), CComBSTR(L"3ds"), 2, &done), S_OK);
    EXPECT_EQ(done, VARIANT_FALSE);
    ASSERT_EQ(SaveAsTypes(app).size(), 1u);
    EXPECT_EQ(SaveAsTypes(app)[0].docType, 2);
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind": "part"})"), nullptr), S_OK);
    // Part documents used the type 1 entry, now withdrawn, so Save As finds no type for them.
    EXPECT_EQ(RunSaveAs(app, L"C:\\a.3ds"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));

    // The callback's own failure comes back to the caller; so does a name it does not know.
    RecordingDispatch failing({L"Cb_SaveAs"}, E_ACCESSDENIED);
    // Registering another object for cookie 4 takes the place of addin, whose reference count
    // falls back to 1.
    app->RegisterCallbackObject(0, &failing, 4, &done);
    EXPECT_EQ(addin.references, 1) << "the replaced callback object was let go";
    // Assembly documents still find the type 2 entry, so the Save As reaches the failing callback
    // and answers its E_ACCESSDENIED.
    ASSERT_EQ(OpenDocument(app, Parse(R"({"kind": "assembly"})"), nullptr), S_OK);
    EXPECT_EQ(RunSaveAs(app, L"C:\\a.3ds"), E_ACCESSDENIED);
    RecordingDispatch nameless({L"Other"});
    app->RegisterCallbackObject(0, &nameless, 4, &done);
    // The callback object does not know the name Cb_SaveAs, and that lookup's failure is what the
    // caller gets.
    EXPECT_EQ(RunSaveAs(app, L"C:\\a.3ds"), DISP_E_UNKNOWNNAME);
    // Registering null removes the callback object; with none registered, Save As answers
    // E_UNEXPECTED even though a document is open.
    app->RegisterCallbackObject(0, nullptr, 4, &done);
    EXPECT_EQ(nameless.references, 1);
    EXPECT_EQ(RunSaveAs(app, L"C:\\a.3ds"), E_UNEXPECTED);
}

TEST(Commands, RunCommandCallsTheItemsCallbackByName)
{
    auto app = NewApp();
    RecordingDispatch addin({L"Cb_Help", L"Cb_Export"});
    VARIANT_BOOL done = VARIANT_FALSE;
    // The callback object and the command manager share cookie 6, which is how RunCommand finds
    // both.
    app->RegisterCallbackObject(0, &addin, 6, &done);
    auto group = NewGroup(Manager(app, 6), 1, L"G");
    Append(group, L"Export", L"Cb_Export");
    Append(group, L"Help", L"Cb_Help");
    Append(group, L"Broken", L"Cb_Missing");

    // Before the group is activated its items cannot be run.
    EXPECT_EQ(RunCommand(app, 6, L"Export"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) << "the group is not shown yet";
    group->ActivateGroup(nullptr);
    EXPECT_EQ(RunCommand(app, 6, L"Export"), S_OK);
    EXPECT_EQ(RunCommand(app, 6, L"Help"), S_OK);
    // Item names are matched with case, unlike Save-As extensions, and only under the cookie that
    // made the group.
    EXPECT_EQ(RunCommand(app, 6, L"export"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(RunCommand(app, 7, L"Export"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_EQ(RunCommand(app, 6, L"Broken"), DISP_E_UNKNOWNNAME);
    // Each run after activation looks up its callback name once and in order, including the lookup
    // that fails; the run before activation looked nothing up.
    EXPECT_EQ(addin.askedNames, (std::vector<std::wstring>{L"Cb_Export", L"Cb_Help", L"Cb_Missing"}));
    ASSERT_EQ(addin.calls.size(), 2u);
    // Export calls member 2, Cb_Export being the second name the object knows, with no arguments;
    // Help calls member 1.
    EXPECT_EQ(addin.calls[0].member, 2);
    EXPECT_TRUE(addin.calls[0].arguments.empty());
    EXPECT_EQ(addin.calls[1].member, 1);

    // With the callback object removed, running an item answers E_UNEXPECTED.
    app->RegisterCallbackObject(0, nullptr, 6, &done);
    EXPECT_EQ(RunCommand(app, 6, L"Export"), E_UNEXPECTED);
}

TEST(Commands, CallsAreLoggedAndFailuresInjectable)
{
    auto app = NewApp();
    FailureScope scope;
    auto manager = Manager(app, 2);
    // The call just below fails with E_OUTOFMEMORY and the one inside NewGroup further down
    // succeeds, so this injection covers only one call.
    InjectFailure("IHostCommandManager::NewCommandGroup", {E_OUTOFMEMORY, 0, 1});
    CComPtr<IHostCommandGroup> group;
    EXPECT_EQ(manager->NewCommandGroup(1, CComBSTR(L"T"), CComBSTR(L"t"), CComBSTR(L"h"), -1, &group), E_OUTOFMEMORY);
    // The failing call gives no group and adds none to the host.
    EXPECT_FALSE(group);
    EXPECT_TRUE(CommandGroups(app).empty());
    // The log is cleared here, so it starts with the NewCommandGroup call made by NewGroup.
    ClearCallLog();
    group = NewGroup(manager, 1, L"T");
    Append(group, L"Export", L"Cb");
    // With only a name given, the injected call answers E_FAIL, as checked below.
    InjectFailure("IHostCommandGroup::AppendCommandItem");
    long index = 77;
    EXPECT_EQ(group->AppendCommandItem(CComBSTR(L"X"), -1, CComBSTR(L"h"), CComBSTR(L"t"), 0, CComBSTR(L"c"),
                                       CComBSTR(L""), 0, 3, &index),
              E_FAIL);
    // The failing call leaves the index as it was and adds no item.
    EXPECT_EQ(index, 77);
    EXPECT_EQ(CommandGroups(app)[0].items.size(), 1u);
    // The failed call is logged too, with all its arguments; strings are written in double quotes
    // and the empty enable method as "".
    const std::vector<std::string> expected = {
        "IHostCommandManager::NewCommandGroup(1, \"T\", \"tip\", \"hint\", -1)",
        "IHostCommandGroup::AppendCommandItem(\"Export\", -1, \"h\", \"t\", 0, \"Cb\", \"\", 0, 3)",
        "IHostCommandGroup::AppendCommandItem(\"X\", -1, \"h\", \"t\", 0, \"c\", \"\", 0, 3)",
    };
    EXPECT_EQ(CallLog(), expected);
}

TEST(Commands, HostObjectsAreAllReleased)
{
    // The counts are taken before the block so that every host object made inside it must be
    // released once the block closes.
    const long before = LiveReferences(), objects = LiveObjects();
    {
        auto app = NewApp();
        auto manager = Manager(app, 1);
        auto group = NewGroup(manager, 1, L"G");
        Append(group, L"A", L"cb");
        group->ActivateGroup(nullptr);
        CComPtr<IHostCommandTab> tab;
        manager->NewCommandTab(1, CComBSTR(L"T"), &tab);
        CComPtr<IHostCommandTabBox> box;
        tab->NewTabBox(&box);
        CComPtr<IHostCommandTab> found;
        manager->FindCommandTab(1, CComBSTR(L"T"), &found);
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(LiveReferences(), before);
    EXPECT_EQ(LiveObjects(), objects);
}
