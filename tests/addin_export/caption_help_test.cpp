// The product caption, the Help command (through the shell's file association) and the
// About command.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "ProductCaption.h"
#include "atlmfc/comptr.h"
#include "export_support.h"
#include "hostsim/simulator.h"

using namespace exporttest;
using uidriver::Driver;
using uidriver::Step;

namespace {

// The warning the Help command is expected to show when it cannot open the help file; the last
// test looks for this text in the box.
const wchar_t kHelpFailed[] = L"Error displaying Meshvane for SolidWorks help file.";
// Program identifier that the .chm type is pointed at while a ChmAssociation lives; it is created
// under HKEY_CLASSES_ROOT and removed afterwards only if it was not there before.
const wchar_t kRecorderProgId[] = L"MeshvaneTest.ChmRecorder";

// Each test gets its own apartment-threaded COM and a fresh simulated host. m_comReady is set only
// after CoInitializeEx succeeds, so TearDown, which gtest runs even after a failed ASSERT in
// SetUp, never uninitialises COM it did not initialise.
class HostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_comReady = true;
        ASSERT_EQ(S_OK, hostsim::CreateHostApp(&m_host));
    }
    void TearDown() override
    {
        // The host is released before CoUninitialize, so the object goes away while COM is still
        // initialised on this thread.
        m_host.Release();
        if (m_comReady) CoUninitialize();
    }

    CComPtr<IHostApp> m_host;
    bool m_comReady = false;
};

// ---------------------------------------------------------------------------------------
// Caption
// ---------------------------------------------------------------------------------------

struct CaptionCase
{
    const char* name;
    const wchar_t* revision;  // nullptr: the host gives none
    const wchar_t* caption;
};
// Makes gtest print the case's name rather than the raw bytes of the struct.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

const CaptionCase kCaptions[] = {
    {"Revision21", L"21.0.0", L"Meshvane for SolidWorks 2013 version 1.0"},
    {"Revision21Minor", L"21.4.2", L"Meshvane for SolidWorks 2013 version 1.0"},
    {"Revision16", L"16.0.0", L"Meshvane for SolidWorks 2008 version 1.0"},
    {"Revision19", L"19.1.0", L"Meshvane for SolidWorks 2011 version 1.0"},
    {"RevisionBeforeTheTable", L"15.0.0", L"Meshvane for SolidWorks ???? version 1.0"},
    {"RevisionAfterTheTable", L"22.0.0", L"Meshvane for SolidWorks ???? version 1.0"},
    {"RevisionNotANumber", L"beta", L"Meshvane for SolidWorks ???? version 1.0"},
    {"NoRevision", nullptr, L"Meshvane for SolidWorks ???? version 1.0"},
};

class CaptionTest : public HostTest, public testing::WithParamInterface<CaptionCase>
{
};

TEST_P(CaptionTest, NamesTheHostVersion)
{
    hostsim::SetRevisionText(m_host, GetParam().revision);
    wcscpy(ProductCaption, L"stale");
    BuildProductCaption(m_host);
    EXPECT_STREQ(GetParam().caption, ProductCaption);
}

// Test names come from the case names, which must stay unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Revisions, CaptionTest, testing::ValuesIn(kCaptions),
                         [](const testing::TestParamInfo<CaptionCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// About
// ---------------------------------------------------------------------------------------

TEST_F(HostTest, AboutShowsTheCaptionItBuilds)
{
    hostsim::SetRevisionText(m_host, L"16.0.0");
    // With the caption emptied, the About box has to build the caption itself; the last check
    // compares against the built text.
    ProductCaption[0] = L'\0';
    Driver ui;
    // One window is expected, and it is closed with OK; Finish fails if that window never came.
    ui.Expect(Step().Ok());
    ShowAboutBox(m_host);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_STREQ(L"Meshvane for SolidWorks 2008 version 1.0", ProductCaption);
    ASSERT_EQ(1u, ui.Windows().size());
    EXPECT_TRUE(ShowsText(&ui.Windows()[0], ProductCaption)) << ui.Report();
}

// ---------------------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------------------

std::wstring ExeFolder()
{
    // Full path of the test program, cut after its last backslash so the trailing backslash stays.
    // If there is no backslash, npos + 1 wraps to 0 and the result is empty.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

// Points the ".chm" file type at the recorder program for the life of the object and puts
// the previous association back afterwards. The recorder writes the path it was asked to
// open into `output`.
class ChmAssociation
{
public:
    // The earlier state is recorded before anything is written, so the destructor can restore it.
    // The command quotes both paths, and the shell replaces "%1" with the file being opened.
    // m_ready is true only if all four registry calls succeed; the && chain stops at the first
    // failure.
    explicit ChmAssociation(const std::wstring& output)
        : m_typeExisted(KeyExists(HKEY_CLASSES_ROOT, L".chm")),
          m_progIdExisted(KeyExists(HKEY_CLASSES_ROOT, kRecorderProgId)),
          m_oldDefault(SaveValue(HKEY_CLASSES_ROOT, L".chm", nullptr))
    {
        const std::wstring command =
            L"\"" + ExeFolder() + L"addin_export_chm_recorder.exe\" \"" + output + L"\" \"%1\"";
        CRegKey type;
        m_ready = type.Create(HKEY_CLASSES_ROOT, L".chm") == ERROR_SUCCESS &&
                  type.SetStringValue(nullptr, kRecorderProgId) == ERROR_SUCCESS;
        CRegKey open;
        m_ready = m_ready &&
                  open.Create(HKEY_CLASSES_ROOT, (std::wstring(kRecorderProgId) + L"\\shell\\open\\command").c_str()) ==
                      ERROR_SUCCESS &&
                  open.SetStringValue(nullptr, command.c_str()) == ERROR_SUCCESS;
    }
    ~ChmAssociation()
    {
        // RegDeleteTreeW removes the identifier's subkeys and values, and RegDeleteKeyW then
        // removes the now empty key itself.
        if (!m_progIdExisted) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, kRecorderProgId);
            RegDeleteKeyW(HKEY_CLASSES_ROOT, kRecorderProgId);
        }
        if (m_typeExisted)
            RestoreValue(HKEY_CLASSES_ROOT, L".chm", nullptr, m_oldDefault);
        else
            RegDeleteKeyW(HKEY_CLASSES_ROOT, L".chm");
    }
    ChmAssociation(const ChmAssociation&) = delete;
    ChmAssociation& operator=(const ChmAssociation&) = delete;

    bool Ready() const { return m_ready; }

private:
    bool m_typeExisted;
    bool m_progIdExisted;
    SavedValue m_oldDefault;
    bool m_ready = false;
};

// A file that exists for the life of the object (unless it was there before).
class PlacedFile
{
public:
    explicit PlacedFile(std::wstring path) : m_path(std::move(path))
    {
        // Existence is checked first so the destructor never deletes a file that was there before.
        // An empty file is enough here.
        m_existed = GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!m_existed)
            if (FILE* file = _wfopen(m_path.c_str(), L"wb")) fclose(file);
    }
    ~PlacedFile()
    {
        if (!m_existed) DeleteFileW(m_path.c_str());
    }
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;

private:
    std::wstring m_path;
    bool m_existed = false;
};

// What the recorder wrote, waiting for it up to ten seconds.
std::wstring WaitForRecord(const std::wstring& output)
{
    // 200 polls, 50 ms apart, give 10 seconds. A record counts only once its closing line feed has
    // arrived, so a half-written file is read again later. The fallback text can never equal a
    // path, so the check fails with a readable message.
    for (int i = 0; i < 200; ++i) {
        if (FILE* file = _wfopen(output.c_str(), L"rb")) {
            std::wstring text;
            wchar_t ch = 0;
            while (fread(&ch, sizeof ch, 1, file) == 1) text += ch;
            fclose(file);
            if (!text.empty() && text.back() == L'\n') {
                text.pop_back();
                return text;
            }
        }
        Sleep(50);
    }
    return L"<nothing recorded>";
}

TEST_F(HostTest, HelpOpensTheHelpFileBesideTheModule)
{
    // No module of the add-in's name is loaded here, so the help file is looked for beside
    // this test program.
    ASSERT_EQ(nullptr, GetModuleHandleW(L"Meshvane.dll"));
    // The expected path is the help file name in the test program's own folder.
    const std::wstring helpFile = ExeFolder() + L"Meshvane.chm";
    ScratchDir dir;
    const std::wstring output = dir / L"opened.txt";
    ChmAssociation association(output);
    ASSERT_TRUE(association.Ready());
    PlacedFile help(helpFile);

    // No window is expected, so Finish together with the empty Windows() check shows that no
    // message box appeared.
    Driver ui;  // no box may appear
    ShowHelpFile(m_host);
    EXPECT_EQ(helpFile, WaitForRecord(output));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(ui.Windows().empty()) << ui.Report();
}

TEST_F(HostTest, HelpWithoutTheFileShowsTheWarningUnderTheCaption)
{
    // This test needs the help file to be absent, which relies on PlacedFile in the previous test
    // having deleted the file it created.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((ExeFolder() + L"Meshvane.chm").c_str()));
    hostsim::SetRevisionText(m_host, L"16.0.0");
    ProductCaption[0] = L'\0';
    Driver ui;
    // The box must carry the caption built from revision 16.0.0, because ProductCaption was
    // emptied just before.
    ui.Expect(Step().Caption(L"Meshvane for SolidWorks 2008 version 1.0").Ok());
    ShowHelpFile(m_host);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    ASSERT_EQ(1u, ui.Windows().size());
    EXPECT_TRUE(ShowsText(&ui.Windows()[0], kHelpFailed)) << ui.Report();
}

}  // namespace
