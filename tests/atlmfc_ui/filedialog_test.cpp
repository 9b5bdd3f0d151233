// The class library's file dialog, Vista style and classic, driven under Wine.
#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

#include "atlmfc/afxdlgs.h"
#include "uidriver.h"

using uidriver::Driver;
using uidriver::Step;

namespace {

const wchar_t kFilter[] = L"3D Studio 3DS Files (*.3ds)|*.3ds||";
// Tells the classic dialog from the Vista style one by whether this control is present.
const int kClassicNameBox = 0x47C;  // only the classic dialog has it

std::wstring TempDir()
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return dir;
}

// A fresh folder of its own for each test, removed with its files afterwards.
class ScratchDir
{
public:
    ScratchDir()
    {
        wchar_t name[MAX_PATH];
        // GetTempFileNameW creates an empty file under a unique name; that file is deleted and a
        // folder is made with the same name.
        GetTempFileNameW(TempDir().c_str(), L"mfd", 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        m_path = name;
    }
    ~ScratchDir()
    {
        for (const std::wstring& file : m_files) DeleteFileW(file.c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    // Returns the file's full path inside the folder and remembers it for deletion, whether or not
    // the file is ever created.
    std::wstring File(const std::wstring& name)
    {
        m_files.push_back(m_path + L"\\" + name);
        return m_files.back();
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

void Touch(const std::wstring& path)
{
    // Creates an empty file or truncates an existing one; a failed ASSERT only returns from Touch,
    // not from the test.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
}

// Parameter: Vista style or classic.
class FileDialogTest : public testing::TestWithParam<bool>
{
protected:
    // COM is initialised in a single-threaded apartment for every parameterised test.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }

    CFileDialog SaveDialog(DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
    {
        // A save dialog with default extension 3ds and initial name Export.3ds; the test parameter
        // chooses the Vista style.
        return CFileDialog(FALSE, L"3ds", L"Export.3ds", flags, kFilter, nullptr, 0, GetParam());
    }
};

TEST_P(FileDialogTest, CancelGivesIdCancelAndNoPath)
{
    Driver ui;
    ui.Expect(Step().Cancel());
    CFileDialog dlg(FALSE, L"3ds", L"Export.3ds", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr, 0,
                    GetParam());
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(dlg.GetPathName().IsEmpty());
    // The dialog opened with the initial name, in the style asked for.
    const uidriver::WindowRecord* seen = ui.ForStep(0);
    ASSERT_NE(nullptr, seen);
    bool foundName = false;
    for (const auto& control : seen->controls)
        if (control.className == L"Edit" && control.text == L"Export.3ds") foundName = true;
    EXPECT_TRUE(foundName) << ui.Report();
    // The classic-only control is present exactly when the parameter asks for the classic style.
    EXPECT_EQ(!GetParam(), seen->Find(kClassicNameBox) != nullptr);
    const uidriver::Control* readOnly = seen->Find(1040);  // chx1
    EXPECT_TRUE(!readOnly || !readOnly->visible) << "the read-only box is hidden";
}

TEST_P(FileDialogTest, TypedPathIsReturnedWithTheDefaultExtensionWhenItHasNone)
{
    struct Case
    {
        const wchar_t* typed;
        const wchar_t* expected;
    } cases[] = {
        {L"Bracket", L"Bracket.3ds"},
        {L"Bracket.3ds", L"Bracket.3ds"},
        // Another extension is kept by the classic dialog; Wine 8's item dialog appends the
        // default extension to it (Windows keeps a registered one such as .txt).
        {L"Bracket.txt", GetParam() ? L"Bracket.txt.3ds" : L"Bracket.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uidriver::Narrow(c.typed));
        ScratchDir dir;
        // The expected name is registered first so it is deleted with the folder.
        std::wstring expected = dir.File(c.expected);
        Driver ui;
        // Types a full path into the name box, then presses OK.
        ui.Expect(Step().FileName(dir.File(c.typed)).Ok());
        CFileDialog dlg = SaveDialog();
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_TRUE(ui.Finish()) << ui.Report();
        EXPECT_EQ(expected, dlg.GetPathName().str());
        EXPECT_EQ(std::wstring(c.expected), dlg.GetFileName().str());
    }
}

TEST_P(FileDialogTest, ExistingFileIsReplacedOnlyAfterTheOverwritePrompt)
{
    ScratchDir dir;
    std::wstring existing = dir.File(L"Old.3ds");
    Touch(existing);

    Driver ui;
    ui.Expect(Step().FileName(existing).Ok());
    ui.Expect(Step().Press(IDYES));  // the overwrite question, owned by the file dialog
    CFileDialog dlg = SaveDialog();
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(existing, dlg.GetPathName().str());
    // The two windows are the save dialog and the overwrite question.
    ASSERT_EQ(2u, ui.Windows().size());
    EXPECT_NE(nullptr, ui.Windows()[1].Find(IDNO)) << "a yes/no question";
}

TEST_P(FileDialogTest, WithoutTheOverwriteFlagNoQuestionIsAsked)
{
    ScratchDir dir;
    std::wstring existing = dir.File(L"Old.3ds");
    Touch(existing);

    Driver ui;
    ui.Expect(Step().FileName(existing).Ok());
    // Only OFN_HIDEREADONLY, so an existing name is accepted at once and a single step is
    // scripted.
    CFileDialog dlg = SaveDialog(OFN_HIDEREADONLY);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(existing, dlg.GetPathName().str());
}

INSTANTIATE_TEST_SUITE_P(Styles, FileDialogTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Vista" : "Classic"; });

TEST(FileDialogFallback, VistaStyleWithoutComUsesTheClassicDialog)
{
    ScratchDir dir;
    Driver ui;
    ui.Expect(Step().FileName(dir.File(L"Plain")).Ok());
    // Asks for the Vista style, but this suite never initialises COM, and the classic name box is
    // expected instead.
    CFileDialog dlg(FALSE, L"3ds", L"Export.3ds", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr, 0, TRUE);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_NE(nullptr, ui.ForStep(0)->Find(kClassicNameBox));
    // A name typed without an extension gets .3ds appended.
    EXPECT_EQ(dir.File(L"Plain.3ds"), dlg.GetPathName().str());
}

}  // namespace
