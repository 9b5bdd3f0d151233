// The registrar against the real registry: register and unregister round trips, marks,
// replacements, value types, the empty %APPID% key and unreadable scripts.
#include <gtest/gtest.h>

#include "atlmfc/handles.h"
#include "test_module.h"

namespace {

// Every key the sample writes under the user hive lies below this path, so Clean deletes it in one
// call.
const wchar_t* const kUserRoot = L"Software\\MeshvaneAtlComTest";

// One script over the user hive and the classes root.
const wchar_t* const kSample = LR"(
HKCU
{
    NoRemove Software
    {
        NoRemove MeshvaneAtlComTest
        {
            Plain = s 'plain default'
            {
                val Text = s 'It''s quoted'
                val Count = d '42'
                val Bare = d 7
                val Hex = d '0x10'
                val Percent = s '100%% sure'
                'Key With Spaces' = s 'spaced'
                Module = s '%MODULE%'
                {
                    val Name = s 'at %MODULE%'
                }
            }
            ForceRemove Forced = s 'forced'
            {
                Inner
            }
            NoRemove Kept
            {
                val Mine = s 'mine'
                Child = s 'child'
            }
        }
    }
}
HKCR
{
    MeshvaneAtlComTest.Key = s 'classes root'
}
)";

class RegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Removes the test's keys in all three places before and after each test, so a failed run
    // leaves nothing for the next.
    static void Clean()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserRoot);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTest.Key");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTestAppID");
    }
    // Path(L"Plain") gives the user-hive path of a key one level below kUserRoot.
    static std::wstring Path(const std::wstring& rest) { return std::wstring(kUserRoot) + L"\\" + rest; }

    // Each test gets a registrar with MODULE and APPID defined; any other %NAME% in a script is an
    // error.
    CRegObject MakeRegistrar()
    {
        CRegObject r;
        // A module path with a quote, a brace and spaces must not disturb the script.
        EXPECT_EQ(S_OK, r.AddReplacement(L"MODULE", L"C:\\Bob's files\\{x} mod.dll"));
        // APPID is empty, which the empty-name test below relies on.
        EXPECT_EQ(S_OK, r.AddReplacement(L"APPID", L""));
        return r;
    }
};

TEST_F(RegistrarTest, RegisterWritesKeysValuesAndReplacements)
{
    CRegObject r = MakeRegistrar();
    // On failure the registrar's error text is printed with the assertion.
    ASSERT_EQ(S_OK, r.StringRegister(kSample)) << r.GetErrorText().GetString();

    std::wstring s;
    DWORD d = 0;
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain"), nullptr, s));
    EXPECT_EQ(L"plain default", s);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain"), L"Text", s));
    // A doubled quote inside quoted text stands for one quote.
    EXPECT_EQ(L"It's quoted", s);
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, Path(L"Plain"), L"Count", d));
    EXPECT_EQ(42u, d);
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, Path(L"Plain"), L"Bare", d));
    // 'd' data is read as a number with or without quotes, and a 0x prefix means hex: '0x10' is
    // 16.
    EXPECT_EQ(7u, d);
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, Path(L"Plain"), L"Hex", d));
    EXPECT_EQ(16u, d);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain"), L"Percent", s));
    // %% writes a single percent sign.
    EXPECT_EQ(L"100% sure", s);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain\\Key With Spaces"), nullptr, s));
    EXPECT_EQ(L"spaced", s);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain\\Module"), nullptr, s));
    // Replacement text is inserted as data, so its quote and brace are not read as script.
    EXPECT_EQ(L"C:\\Bob's files\\{x} mod.dll", s);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Plain\\Module"), L"Name", s));
    EXPECT_EQ(L"at C:\\Bob's files\\{x} mod.dll", s);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Forced\\Inner")));
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, Path(L"Kept\\Child"), nullptr, s));
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTest.Key", nullptr, s));
    EXPECT_EQ(L"classes root", s);
}

TEST_F(RegistrarTest, RegisteringTwiceLeavesTheSameKeys)
{
    CRegObject r = MakeRegistrar();
    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    // DumpKey lists values and subkeys, so equal dumps mean the second run added, dropped and
    // changed nothing.
    std::wstring once = DumpKey(HKEY_CURRENT_USER, kUserRoot);
    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    EXPECT_EQ(once, DumpKey(HKEY_CURRENT_USER, kUserRoot));
}

TEST_F(RegistrarTest, ForceRemoveWipesTheKeyBeforeWriting)
{
    CRegObject r = MakeRegistrar();
    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    CRegKey forced;
    ASSERT_EQ(ERROR_SUCCESS, forced.Open(HKEY_CURRENT_USER, Path(L"Forced").c_str()));
    // A value and a subkey the script does not name are put under the ForceRemove key.
    ASSERT_EQ(ERROR_SUCCESS, forced.SetStringValue(L"Stray", L"x"));
    CRegKey stray;
    ASSERT_EQ(ERROR_SUCCESS, stray.Create(forced, L"StrayKey"));
    stray.Close();
    forced.Close();

    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    // Re-registering deletes the whole key first, so only the script's default value and Inner
    // remain.
    EXPECT_EQ(L"val '' s 'forced'\nkey 'Inner'\n", DumpKey(HKEY_CURRENT_USER, Path(L"Forced")));
}

TEST_F(RegistrarTest, UnregisterRemovesWhatTheScriptNamesAndKeepsNoRemoveKeys)
{
    CRegObject r = MakeRegistrar();
    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    // Someone else's content in the NoRemove key and in a ForceRemove key.
    CRegKey kept, forced;
    // Foreign content: one value in the NoRemove key and one subkey under the ForceRemove key.
    ASSERT_EQ(ERROR_SUCCESS, kept.Open(HKEY_CURRENT_USER, Path(L"Kept").c_str()));
    ASSERT_EQ(ERROR_SUCCESS, kept.SetStringValue(L"Theirs", L"theirs"));
    kept.Close();
    ASSERT_EQ(ERROR_SUCCESS, forced.Open(HKEY_CURRENT_USER, Path(L"Forced").c_str()));
    CRegKey foreign;
    ASSERT_EQ(ERROR_SUCCESS, foreign.Create(forced, L"Foreign"));
    foreign.Close();
    forced.Close();

    ASSERT_EQ(S_OK, r.StringUnregister(kSample)) << r.GetErrorText().GetString();
    // Forced goes together with its foreign subkey; Plain goes because nothing foreign is in it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Forced")));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTest.Key"));
    // NoRemove keys stay; the value the script named goes, the foreign value stays.
    EXPECT_EQ(L"val 'Theirs' s 'theirs'\n", DumpKey(HKEY_CURRENT_USER, Path(L"Kept")));
    // NoRemove parents stay even though the script names them.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software"));

    // Unregistering what is not registered succeeds and changes nothing.
    std::wstring before = DumpKey(HKEY_CURRENT_USER, kUserRoot);
    // Keys already gone are no error on a second unregistration.
    EXPECT_EQ(S_OK, r.StringUnregister(kSample));
    EXPECT_EQ(before, DumpKey(HKEY_CURRENT_USER, kUserRoot));
}

TEST_F(RegistrarTest, PlainKeyWithAForeignSubkeyLosesOnlyTheScriptsValues)
{
    CRegObject r = MakeRegistrar();
    ASSERT_EQ(S_OK, r.StringRegister(kSample));
    CRegKey plain, foreign;
    ASSERT_EQ(ERROR_SUCCESS, plain.Open(HKEY_CURRENT_USER, Path(L"Plain").c_str()));
    ASSERT_EQ(ERROR_SUCCESS, foreign.Create(plain, L"Foreign"));
    foreign.Close();
    plain.Close();

    ASSERT_EQ(S_OK, r.StringUnregister(kSample));
    // A plain key holding a subkey the script did not write is kept: the script's values and
    // subkeys go, the foreign subkey stays.
    EXPECT_EQ(L"key 'Foreign'\n", DumpKey(HKEY_CURRENT_USER, Path(L"Plain")));
}

// A key named "%APPID%" with an empty application id is skipped in both modes: neither the
// parent's default value nor the parent itself is touched.
TEST_F(RegistrarTest, KeyWhoseNameIsEmptyAfterReplacementIsSkipped)
{
    const wchar_t* script = LR"(
HKCR
{
    NoRemove MeshvaneAtlComTestAppID
    {
        '%APPID%' = s 'Must not land'
        {
            Below = s 'nor this'
        }
        %APPID% = s 'bare'
        'Holder.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
})";
    // The parent gets a default value and a subkey of its own beforehand, to show neither is
    // touched.
    CRegKey parent;
    ASSERT_EQ(ERROR_SUCCESS, parent.Create(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTestAppID"));
    ASSERT_EQ(ERROR_SUCCESS, parent.SetStringValue(nullptr, L"parent default"));
    CRegKey other;
    ASSERT_EQ(ERROR_SUCCESS, other.Create(parent, L"Other"));
    other.Close();
    parent.Close();

    CRegObject r = MakeRegistrar();
    ASSERT_EQ(S_OK, r.StringRegister(script)) << r.GetErrorText().GetString();
    // Only Holder.DLL is written, its AppID value replaced by the empty text; both empty-named
    // keys, quoted and bare, are skipped with everything below them.
    EXPECT_EQ(L"val '' s 'parent default'\nkey 'Holder.DLL'\n  val 'AppID' s ''\nkey 'Other'\n",
              DumpKey(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTestAppID"));

    ASSERT_EQ(S_OK, r.StringUnregister(script));
    // Holder.DLL is removed; the parent's default value and Other survive.
    EXPECT_EQ(L"val '' s 'parent default'\nkey 'Other'\n", DumpKey(HKEY_CLASSES_ROOT, L"MeshvaneAtlComTestAppID"));
}

TEST_F(RegistrarTest, UnreadableScriptsFailBeforeWritingAnything)
{
    struct Case
    {
        const wchar_t* body;  // placed after a valid first key
        const wchar_t* why;
    };
    // Each body follows a valid key, so the checks below show the whole script is read before
    // anything is written; '4294967296' is 2^32, one more than the largest 32-bit value.
    const Case cases[] = {
        {L"Bad = s 'unterminated", L"unterminated quoted text"},
        {L"Bad = x 'text'", L"unsupported value type 'x'"},
        {L"Bad = d 'abc'", L"not a number"},
        {L"Bad = d '4294967296'", L"does not fit in 32 bits"},
        {L"Bad = d ''", L"not a number"},
        {L"Bad = s '%NOSUCH%'", L"unknown replacement %NOSUCH%"},
        {L"Bad = s '50%'", L"unterminated replacement"},
        {L"Bad = s", L"expected the data"},
        {L"Bad { val V s 'x' }", L"expected '=' after value name 'V'"},
        {L"Bad { val = s 'x' }", L"expected a value name"},
        {L"Delete Bad", L"'Delete' is not supported"},
        {L"Bad {", L"missing '}'"},
        {L"Bad = s 'x' } HKXX { A }", L"unknown root key 'HKXX'"},
        {L"Bad = s 'x' } HKCU A", L"expected '{' after root key"},
        {L"Bad = s 'x' } HKCU { val V = s 'x' }", L"a value cannot stand directly under a root key"},
    };
    for (const Case& c : cases) {
        // The first key of every script lies at kUserRoot and would be written only if parsing
        // succeeded.
        std::wstring script = std::wstring(L"HKCU\n{\n  Software\\MeshvaneAtlComTest = s 'first'\n  ") + c.body + L"\n}\n";
        CRegObject r = MakeRegistrar();
        // Parse errors come back as DISP_E_EXCEPTION, with the reason and a line reference in the
        // error text.
        EXPECT_EQ(DISP_E_EXCEPTION, r.StringRegister(script.c_str())) << c.body;
        EXPECT_NE(-1, r.GetErrorText().Find(c.why)) << c.body << " -> " << r.GetErrorText().GetString();
        EXPECT_NE(-1, r.GetErrorText().Find(L"line ")) << c.body;
        // The valid first key is absent, so nothing was written.
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserRoot)) << c.body;
        EXPECT_EQ(DISP_E_EXCEPTION, r.StringUnregister(script.c_str())) << c.body;
    }
}

TEST_F(RegistrarTest, ScriptFromAResourceRunsWithTheModulesReplacements)
{
    // Resource 202 of the test executable, through the module: %MODULE% is the executable.
    ASSERT_EQ(S_OK, CTestGadget::UpdateRegistry(TRUE));
    std::wstring s;
    const std::wstring server = L"CLSID\\{2A15A6F9-A5DA-49A6-8C70-65998E0D228E}\\InprocServer32";
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, server, nullptr, s));
    EXPECT_EQ(ExePath(), s);
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, server, L"ThreadingModel", s));
    EXPECT_EQ(L"Both", s);
    // Unregistering through the same resource removes the class keys but keeps CLSID.
    ASSERT_EQ(S_OK, CTestGadget::UpdateRegistry(FALSE));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{2A15A6F9-A5DA-49A6-8C70-65998E0D228E}"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneTest.Gadget.1"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));

    CRegObject r;
    // A resource id the module lacks fails with the Win32 resource-not-found error as an HRESULT.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND),
              r.ResourceRegister(CAtlBaseModule::GetModuleInstance(), 999));
}

}  // namespace
