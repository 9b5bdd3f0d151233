// The progress window's life: never started, started, stepped, ended, destroyed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "TVRGUI.h"
#include "uidriver.h"

namespace {

// The thread's progress windows that exist now.
std::vector<HWND> ProgressWindows()
{
    // EnumThreadWindows walks only this thread's non-child windows, which is why the progress
    // window is found without knowing its parent; the capture-free lambda converts to the callback
    // pointer, and the vector travels through the LPARAM.
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM list) -> BOOL {
            wchar_t name[64] = L"";
            GetClassNameW(hwnd, name, 64);
            if (lstrcmpW(name, TVRProgress::WindowClassName()) == 0)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            // Returning TRUE keeps the walk going so that every matching window is collected, not
            // just the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Returns the first direct child of the given class, or null when there is none.
HWND Child(HWND window, const wchar_t* className)
{
    return FindWindowExW(window, nullptr, className, nullptr);
}

std::wstring Text(HWND hwnd)
{
    wchar_t text[256] = L"";
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// With FALSE the range message returns the bar's upper limit, so the result is a percentage:
// position 2 with an upper limit of 4 gives 50; an upper limit of zero or less gives -1 instead of
// a division by zero.
int BarPercent(HWND window)
{
    HWND bar = Child(window, PROGRESS_CLASSW);
    int high = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    int pos = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    return high > 0 ? pos * 100 / high : -1;
}

// Until StartProgress no window exists, so the setters and StepIt must work on a window-less
// object, and destruction must leave nothing behind.
TEST(Progress, NeverStartedShowsNothing)
{
    {
        TVRProgress progress(L"Creating mesh", L"", 0.0, 100.0, nullptr);
        progress.SetMax(3);
        progress.StepIt(1.0);
        progress.SetStatus(L"Working");
        EXPECT_EQ(nullptr, progress.GetSafeHwnd());
        EXPECT_TRUE(ProgressWindows().empty());
    }
    EXPECT_TRUE(ProgressWindows().empty());
}

TEST(Progress, WindowShowsTitleStatusAndSteps)
{
    uidriver::Driver ui;  // no dialog may appear
    TVRProgress progress(L"Creating solid", L"", 0.0, 100.0, nullptr);
    progress.SetMax(4);
    progress.StartProgress();
    HWND window = progress.GetSafeHwnd();
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(std::vector<HWND>{window}, ProgressWindows());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(L"Creating solid", Text(window));
    EXPECT_EQ(0, BarPercent(window));

    progress.StepIt(1.0);
    EXPECT_EQ(25, BarPercent(window));
    progress.StepIt(1.0);
    EXPECT_EQ(50, BarPercent(window));
    progress.SetStatus(L"Creating body from surfaces. This may take several minutes...");
    EXPECT_EQ(L"Creating body from surfaces. This may take several minutes...", Text(Child(window, L"Static")));
    // Seven steps against a maximum of 4: both the bar and GetPos must stop at the maximum rather
    // than run past it.
    for (int i = 0; i < 5; ++i) progress.StepIt(1.0);  // more steps than items
    EXPECT_EQ(100, BarPercent(window));
    EXPECT_DOUBLE_EQ(4.0, progress.GetPos());

    progress.StartProgress();  // a second start makes no second window
    EXPECT_EQ(1u, ProgressWindows().size());
    uidriver::Driver::Pump(100);

    // Ending destroys the window and clears the handle, so later calls see no window.
    progress.EndProgress();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, progress.GetSafeHwnd());
    progress.EndProgress();  // twice is harmless
    EXPECT_TRUE(ui.Finish()) << ui.Report();
}

TEST(Progress, DestructorClosesAStartedWindow)
{
    HWND window = nullptr;
    {
        // The second constructor argument is the first status text, which the Static child shows
        // as soon as the window starts.
        TVRProgress progress(L"Creating points", L"Starting", 0.0, 100.0, nullptr);
        progress.StartProgress();
        window = progress.GetSafeHwnd();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_EQ(L"Starting", Text(Child(window, L"Static")));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(ProgressWindows().empty());
}

// A maximum of 0 or of -3 gives no room to move, so a step must leave both the bar and the
// position at zero.
TEST(Progress, EmptyOrReversedRangeKeepsTheBarAtItsStart)
{
    for (double max : {0.0, -3.0}) {
        TVRProgress progress(L"Creating meshes", L"", 0.0, 100.0, nullptr);
        progress.SetMax(max);
        progress.StartProgress();
        progress.StepIt(1.0);
        EXPECT_EQ(0, BarPercent(progress.GetSafeHwnd())) << max;
        EXPECT_DOUBLE_EQ(0.0, progress.GetPos());
    }
}

// Looks the class up under the process module's instance; GetClassInfoExW returns FALSE when the
// class is not registered there.
bool ClassRegistered()
{
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), TVRProgress::WindowClassName(), &info) != FALSE;
}

// The class must stay registered while any progress window exists and go away with the last one,
// so the count must not drop twice for a repeated EndProgress, or the class would vanish under the
// second window.
TEST(Progress, WindowClassGoesWithTheLastWindowAndComesBackWithTheNext)
{
    // A class left registered would outlive a DLL that is unloaded and loaded again.
    ASSERT_FALSE(ClassRegistered());
    {
        TVRProgress first(L"Creating mesh", L"", 0.0, 10.0, nullptr);
        TVRProgress second(L"Creating solid", L"", 0.0, 10.0, nullptr);
        first.StartProgress();
        second.StartProgress();
        ASSERT_NE(nullptr, second.GetSafeHwnd());
        EXPECT_TRUE(ClassRegistered());
        first.EndProgress();
        EXPECT_TRUE(ClassRegistered()) << "the second window still uses it";
        EXPECT_TRUE(IsWindow(second.GetSafeHwnd()));
        first.EndProgress();  // ending twice counts once
        EXPECT_TRUE(ClassRegistered());
    }
    // Leaving the scope destroys second, the last window, so the class must be gone.
    EXPECT_FALSE(ClassRegistered());

    // A window started after unregistration must register the class again and still appear.
    TVRProgress again(L"Creating points", L"", 0.0, 10.0, nullptr);
    again.StartProgress();
    ASSERT_NE(nullptr, again.GetSafeHwnd());
    EXPECT_TRUE(IsWindowVisible(again.GetSafeHwnd()));
    again.EndProgress();
    EXPECT_FALSE(ClassRegistered());
}

TEST(Progress, OwnedByTheParentsTopLevelWindow)
{
    HWND top = CreateWindowExW(0, L"Static", L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(nullptr, top);
    // The parent is handed over as a wrapper for a top-level window, and the progress window must
    // name that window as its owner.
    CWnd* parent = CWnd::FromHandle(top);
    {
        TVRProgress progress(L"Creating mesh", L"", 0.0, 10.0, parent);
        progress.StartProgress();
        EXPECT_EQ(top, GetWindow(progress.GetSafeHwnd(), GW_OWNER));
    }
    DestroyWindow(top);
}

}  // namespace

namespace {

TEST(Progress, RecorderSeesEveryOperationWhileTheWindowWorks)
{
    std::vector<std::wstring> lines;
    // The recorder is set for the whole class, and while it is set each call on a TVRProgress adds
    // one line; GetSafeHwnd adds none.
    TVRProgress::SetCallRecorder(&lines);
    {
        TVRProgress progress(L"Creating solid", L"", 0.0, 100.0, nullptr);
        progress.SetMax(2.5);
        progress.StartProgress();
        progress.StepIt(1.0);
        progress.SetStatus(L"Creating body");
        EXPECT_NE(nullptr, progress.GetSafeHwnd());
        progress.EndProgress();
        EXPECT_EQ(nullptr, progress.GetSafeHwnd());
    }
    TVRProgress::SetCallRecorder(nullptr);
    // Built after the recorder is cleared, so its construction and destruction must add no line.
    TVRProgress unrecorded(L"Creating mesh", L"", 0.0, 100.0, nullptr);
    // Numbers are written in their shortest form (2.5, 1, 0, 100), strings in quotes, and a null
    // parent as NULL.
    const std::vector<std::wstring> expected = {
        L"TVRProgress(\"Creating solid\", \"\", 0, 100, NULL)",
        L"SetMax(2.5)",
        L"StartProgress()",
        L"StepIt(1)",
        L"SetStatus(\"Creating body\")",
        L"EndProgress()",
        L"~TVRProgress()",
    };
    EXPECT_EQ(expected, lines);
}

}  // namespace
