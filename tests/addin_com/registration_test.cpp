// Registration of the real Meshvane.dll: regsvr32 in a child process, then the registry.
#include <gtest/gtest.h>

#include "server_support.h"

using namespace addintest;

namespace {

// Parent of the add-in's own key under HKLM; unregistering must leave it in place, as the
// unregistration test checks.
const std::wstring kAddInsKey = L"SOFTWARE\\SolidWorks\\AddIns";

// Paths are relative to their hive and use GuidText's braced GUID form, so they match the paths
// SnapshotKey records and the keys in kExpected after Expand.
std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + GuidText(clsid); }
std::wstring AddInKey() { return kAddInsKey + L"\\" + GuidText(CLSID_MyMeshvane); }
std::wstring TypeLibKey() { return L"TypeLib\\" + GuidText(LIBID_MyMeshvaneLib); }

// Both the versioned and the version-independent ProgID of each class; ServerKeys snapshots all
// four and the unregistration test expects all four gone.
const wchar_t* const kProgIds[] = {L"MyMeshvane.SwAddin", L"MyMeshvane.SwAddin.1", L"MyMeshvane.BitmapHandler",
                                   L"MyMeshvane.BitmapHandler.1"};

// Everything the two registry scripts and the type library registration write.
RegistrySnapshot ServerKeys()
{
    RegistrySnapshot all;
    // Each entry is renamed to a hive prefix plus the path SnapshotKey records, e.g.
    // "HKCR\CLSID\{...}\InprocServer32|ThreadingModel", which is the form kExpected uses; a key
    // that can't be opened adds nothing.
    auto add = [&all](HKEY root, const std::wstring& path, const wchar_t* hive) {
        for (const auto& entry : SnapshotKey(root, path)) all[std::wstring(hive) + entry.first] = entry.second;
    };
    for (const wchar_t* progId : kProgIds) add(HKEY_CLASSES_ROOT, progId, L"HKCR\\");
    add(HKEY_CLASSES_ROOT, ClassKey(CLSID_MyMeshvane), L"HKCR\\");
    add(HKEY_CLASSES_ROOT, ClassKey(CLSID_BitmapHandler), L"HKCR\\");
    add(HKEY_CLASSES_ROOT, TypeLibKey(), L"HKCR\\");
    add(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IMyMeshvane), L"HKCR\\");
    add(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IBitmapHandler), L"HKCR\\");
    // The whole AppID tree is taken, so entries other servers keep there also count in the
    // repeat-registration comparison.
    add(HKEY_CLASSES_ROOT, L"AppID", L"HKCR\\");
    add(HKEY_LOCAL_MACHINE, AddInKey(), L"HKLM\\");
    return all;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Leaves the machine unregistered whatever the test did.
class Registration : public ::testing::Test
{
protected:
    // Runs even after an assertion ended the test early; the exit code is ignored because the test
    // may already have unregistered the DLL.
    void TearDown() override { RunRegsvr32(L"/u /s " + Quoted(DllPath())); }
};

struct ExpectedValue
{
    const wchar_t* key;  // "HKCR\..." or "HKLM\..."; %C% = add-in class, %B% = bitmap class, %L% = library
    // Value name, with "" for the default value; nullptr (with value also nullptr) means only the
    // key's existence is checked.
    const wchar_t* name;
    const wchar_t* value;  // "sz:text" or "dword:n"; %DLL% = the DLL path
};

// Checked in order by the first test: a missing entry stops the test at once, while a wrong value
// is reported and the loop goes on.
const ExpectedValue kExpected[] = {
    {L"HKCR\\MyMeshvane.SwAddin.1", L"", L"sz:SwAddin Class"},
    {L"HKCR\\MyMeshvane.SwAddin.1\\CLSID", L"", L"sz:%C%"},
    {L"HKCR\\MyMeshvane.SwAddin", L"", L"sz:SwAddin Class"},
    {L"HKCR\\MyMeshvane.SwAddin\\CLSID", L"", L"sz:%C%"},
    {L"HKCR\\MyMeshvane.SwAddin\\CurVer", L"", L"sz:MyMeshvane.SwAddin.1"},
    {L"HKCR\\CLSID\\%C%", L"", L"sz:SwAddin Class"},
    {L"HKCR\\CLSID\\%C%", L"AppID", L"sz:"},
    {L"HKCR\\CLSID\\%C%\\ProgID", L"", L"sz:MyMeshvane.SwAddin.1"},
    {L"HKCR\\CLSID\\%C%\\VersionIndependentProgID", L"", L"sz:MyMeshvane.SwAddin"},
    {L"HKCR\\CLSID\\%C%\\Programmable", nullptr, nullptr},
    {L"HKCR\\CLSID\\%C%\\InprocServer32", L"", L"sz:%DLL%"},
    {L"HKCR\\CLSID\\%C%\\InprocServer32", L"ThreadingModel", L"sz:Both"},
    {L"HKCR\\CLSID\\%C%\\TypeLib", L"", L"sz:%L%"},
    {L"HKCR\\MyMeshvane.BitmapHandler.1", L"", L"sz:BitmapHandler Class"},
    {L"HKCR\\MyMeshvane.BitmapHandler.1\\CLSID", L"", L"sz:%B%"},
    {L"HKCR\\MyMeshvane.BitmapHandler", L"", L"sz:BitmapHandler Class"},
    {L"HKCR\\MyMeshvane.BitmapHandler\\CLSID", L"", L"sz:%B%"},
    {L"HKCR\\MyMeshvane.BitmapHandler\\CurVer", L"", L"sz:MyMeshvane.BitmapHandler.1"},
    {L"HKCR\\CLSID\\%B%", L"", L"sz:BitmapHandler Class"},
    {L"HKCR\\CLSID\\%B%", L"AppID", L"sz:"},
    {L"HKCR\\CLSID\\%B%\\ProgID", L"", L"sz:MyMeshvane.BitmapHandler.1"},
    {L"HKCR\\CLSID\\%B%\\VersionIndependentProgID", L"", L"sz:MyMeshvane.BitmapHandler"},
    {L"HKCR\\CLSID\\%B%\\Programmable", nullptr, nullptr},
    {L"HKCR\\CLSID\\%B%\\InprocServer32", L"", L"sz:%DLL%"},
    {L"HKCR\\CLSID\\%B%\\InprocServer32", L"ThreadingModel", L"sz:Both"},
    {L"HKCR\\CLSID\\%B%\\TypeLib", L"", L"sz:%L%"},
    {L"HKCR\\AppID\\MyMeshvane.DLL", L"AppID", L"sz:"},
    {L"HKCR\\TypeLib\\%L%\\1.0", L"", L"sz:MyMeshvane 1.0 Type Library"},
    {L"HKCR\\TypeLib\\%L%\\1.0\\0\\win64", L"", L"sz:%DLL%"},
    {L"HKLM\\SOFTWARE\\SolidWorks\\AddIns\\%C%", L"", L"dword:0"},
    {L"HKLM\\SOFTWARE\\SolidWorks\\AddIns\\%C%", L"Title", L"sz:Meshvane for SolidWorks"},
};

std::wstring Expand(std::wstring text)
{
    // Markers are replaced in this order; for example "sz:%DLL%" becomes "sz:" followed by the Z:
    // path DllPath returns.
    const std::pair<std::wstring, std::wstring> marks[] = {{L"%C%", GuidText(CLSID_MyMeshvane)},
                                                           {L"%B%", GuidText(CLSID_BitmapHandler)},
                                                           {L"%L%", GuidText(LIBID_MyMeshvaneLib)},
                                                           {L"%DLL%", DllPath()}};
    for (const auto& mark : marks) {
        // The search resumes where the last replacement starts, so every occurrence of a marker is
        // replaced, not just the first.
        for (size_t at = text.find(mark.first); at != std::wstring::npos; at = text.find(mark.first, at))
            text.replace(at, mark.first.size(), mark.second);
    }
    return text;
}

std::wstring Lower(std::wstring text)
{
    // Folds case in place across the whole string, so module paths that differ only in letter case
    // compare equal.
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

TEST_F(Registration, Regsvr32WritesBothClassesTheTypeLibraryAndTheAddInEntry)
{
    ASSERT_EQ(0, RunRegsvr32(L"/s " + Quoted(DllPath())));
    const RegistrySnapshot keys = ServerKeys();

    for (const ExpectedValue& expected : kExpected) {
        const std::wstring key = Expand(expected.key);
        if (!expected.name) {
            // A key's marker and its default value share the entry "path|", so a count of one
            // shows the key exists whether or not it has a default value.
            EXPECT_EQ(1u, keys.count(key + L"|")) << Narrow(key) << " missing\n" << Describe(keys);
            continue;
        }
        auto found = keys.find(key + L"|" + expected.name);
        ASSERT_NE(keys.end(), found) << Narrow(key) << " | " << Narrow(expected.name) << " missing\n"
                                     << Describe(keys);
        // The module path may come back in another letter case; everything else is exact.
        const std::wstring want = Expand(expected.value);
        // The unexpanded pattern is tested, since after Expand the DLL path can no longer be told
        // apart from other text.
        if (std::wstring(expected.value).find(L"%DLL%") != std::wstring::npos)
            EXPECT_EQ(Narrow(Lower(want)), Narrow(Lower(found->second))) << Narrow(key);
        else
            EXPECT_EQ(Narrow(want), Narrow(found->second)) << Narrow(key) << " | " << Narrow(expected.name);
    }

    // The description text isn't fixed here; it only has to be a non-empty string ("sz:" plus at
    // least one character) on a single line.
    auto description = keys.find(L"HKLM\\" + AddInKey() + L"|Description");
    ASSERT_NE(keys.end(), description);
    EXPECT_GT(description->second.size(), std::wstring(L"sz:").size());
    EXPECT_EQ(std::wstring::npos, description->second.find(L'\n'));
}

TEST_F(Registration, RegisteringTwiceLeavesTheSameKeysAndValues)
{
    ASSERT_EQ(0, RunRegsvr32(L"/s " + Quoted(DllPath())));
    const RegistrySnapshot once = ServerKeys();
    ASSERT_EQ(0, RunRegsvr32(L"/s " + Quoted(DllPath())));
    const RegistrySnapshot twice = ServerKeys();
    EXPECT_EQ(once, twice) << "once:\n" << Describe(once) << "twice:\n" << Describe(twice);
    // Guards against an equality that holds only because both snapshots came back empty or nearly
    // so.
    EXPECT_GT(once.size(), 30u);
}

TEST_F(Registration, UnregisteringRemovesTheServersKeysAndKeepsTheSharedParents)
{
    ASSERT_EQ(0, RunRegsvr32(L"/s " + Quoted(DllPath())));
    // Confirms registration reached HKLM first, so the absence checks below show removal rather
    // than a registration that never happened.
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, AddInKey()));
    ASSERT_EQ(0, RunRegsvr32(L"/u /s " + Quoted(DllPath())));

    // Parents shared with other software must survive unregistration.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\SolidWorks"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAddInsKey));

    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_MyMeshvane)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_BitmapHandler)));
    for (const wchar_t* progId : kProgIds) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId)) << Narrow(progId);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, AddInKey()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibKey()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\MyMeshvane.DLL"));
    // An empty map means the key couldn't be opened, because an opened key always records at least
    // its "(key)" marker.
    EXPECT_TRUE(SnapshotKey(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IMyMeshvane)).empty());
}

TEST_F(Registration, WithoutTheTypeLibraryTheMembersCannotBeFoundByName)
{
    // Declared before dll so the apartment outlives the loaded module, which is freed when dll
    // goes out of scope.
    ComApartment com;
    ServerDll dll;
    ASSERT_NE(nullptr, dll.Module());
    // Registers in process through DllRegisterServer, so the type library can then be removed on
    // its own.
    ASSERT_EQ(S_OK, dll.Register());
    {
        // The inner scope releases the object before the server is unregistered and its module
        // freed.
        CComPtr<IDispatch> addin;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MyMeshvane, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&addin)));
        // Only the library's registration goes; the class stays creatable.
        ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_MyMeshvaneLib, 1, 0, 0, SYS_WIN64));
        // The test expects name lookup to fail once the library is unregistered; the streamed id
        // shows what came back if it didn't.
        DISPID id = 0;
        EXPECT_TRUE(FAILED(DispIdOf(addin, L"CMeshvane_About", id))) << id;
    }
    // Removes the rest of the registration; TearDown's regsvr32 /u still runs afterwards.
    dll.Unregister();
}

}  // namespace
