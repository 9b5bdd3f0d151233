// The class library's file dialog, Vista style and classic, driven under Wine.
#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

#include "atlmfc/afxdlgs.h"
#include "uidriver.h"

using uidriver::Driver;
using uidriver::Step;

namespace {

class FileDialogTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
    static std::wstring TempDir()
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        return dir;
    }
};

TEST_P(FileDialogTest, Explore)
{
    Driver ui;
    ui.Expect(Step().FileName(TempDir() + L"explore_out").Ok());
    CFileDialog dlg(FALSE, L"3ds", L"Export.3ds", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    L"3D Studio 3DS Files (*.3ds)|*.3ds||", nullptr, 0, GetParam());
    INT_PTR r = dlg.DoModal();
    ui.Finish();
    ADD_FAILURE() << r << " " << uidriver::Narrow(dlg.GetPathName().str()) << "\n" << ui.Report();
}

INSTANTIATE_TEST_SUITE_P(Styles, FileDialogTest, testing::Values(true, false));

}  // namespace
