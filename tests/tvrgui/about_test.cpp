// The about box, read through the UI driver.
#include <gtest/gtest.h>

#include "TVRGUI.h"
#include "uidriver.h"

using uidriver::Driver;
using uidriver::Step;

namespace {

// The expectation is set before the call because the box is modal, so About returns only once the
// step's Ok has closed it; the caption must be the given text with "About " in front.
TEST(About, ShowsTheCaptionTextInAModalBox)
{
    const CString caption = L"Meshvane for SolidWorks 2013 version 1.0";
    Driver ui;
    ui.Expect(Step().Caption(L"About Meshvane for SolidWorks 2013 version 1.0").Ok());
    TVRGUIUtils::About(caption, nullptr);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // ForStep(0) gives the box met by the first and only step, and its body text must hold the
    // caption unchanged.
    EXPECT_TRUE(ui.ForStep(0)->HasText(caption.str())) << ui.Report();
}

TEST(About, IsOwnedByTheGivenWindow)
{
    HWND owner = CreateWindowExW(0, L"Static", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    HWND seenOwner = nullptr;
    Driver ui;
    // Do runs while the box is still open, so its owner is read before Ok closes it.
    ui.Expect(Step().Do([&](HWND box) { seenOwner = GetWindow(box, GW_OWNER); }).Ok());
    // About takes the owner as a pointer to its handle, so the test passes the address of its
    // window.
    TVRGUIUtils::About(L"Product", &owner);
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(owner, seenOwner);
    EXPECT_EQ(L"About Product", ui.ForStep(0)->caption);
    DestroyWindow(owner);
}

}  // namespace
