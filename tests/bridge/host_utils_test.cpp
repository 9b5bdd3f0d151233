// Host version name and check, main window, active pop-up.
#include <set>

#include "TVRSWUtils.h"
#include "atlmfc/afxwin.h"
#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
// Closes every dialog box that appears on this thread and records its caption and text.
class BoxWatcher
{
public:
    // The hook procedure gets no user data, so it finds the watcher through s_current, which is
    // set before the hook is installed; a second watcher would replace it.
    BoxWatcher()
    {
        s_current = this;
        // A CBT hook on this thread only, called just before each window on the thread is
        // activated.
        m_hook = SetWindowsHookExW(WH_CBT, &BoxWatcher::Hook, nullptr, GetCurrentThreadId());
        EXPECT_TRUE(m_hook != nullptr);
    }
    ~BoxWatcher()
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    struct Box {
        std::wstring caption;
        std::wstring text;
    };
    std::vector<Box> boxes;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        // For HCBT_ACTIVATE, wParam carries the window about to be activated.
        if (code == HCBT_ACTIVATE && s_current) {
            HWND window = reinterpret_cast<HWND>(wParam);
            wchar_t className[64] = {};
            // #32770 is the system dialog class used by message boxes; m_seen makes sure a box
            // activated again is recorded only once.
            if (window && GetClassNameW(window, className, 64) && std::wstring(className) == L"#32770"
                && s_current->m_seen.insert(window).second) {
                Box box;
                wchar_t buffer[512] = {};
                GetWindowTextW(window, buffer, 512);
                box.caption = buffer;
                EnumChildWindows(window, &BoxWatcher::ReadStatic, reinterpret_cast<LPARAM>(&box.text));
                s_current->boxes.push_back(box);
                // Posted, not sent, so the box closes once its modal loop runs and the call that
                // showed it can return to the test.
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            }
        }
        // The next hook's result is passed on, so activation is not blocked.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // The message text: the longest text of the box's static controls.
    static BOOL CALLBACK ReadStatic(HWND child, LPARAM out)
    {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        if (_wcsicmp(className, L"Static") == 0) {
            wchar_t buffer[512] = {};
            GetWindowTextW(child, buffer, 512);
            auto* text = reinterpret_cast<std::wstring*>(out);
            // Strictly longer, so among texts of equal length the first one wins; texts beyond 511
            // characters are cut.
            if (wcslen(buffer) > text->size())
                *text = buffer;
        }
        return TRUE;
    }

    static BoxWatcher* s_current;
    HHOOK m_hook = nullptr;
    std::set<HWND> m_seen;
};
BoxWatcher* BoxWatcher::s_current = nullptr;

class HostUtils : public HostTest
{
};
}

TEST(HostVersionNames, FifteenRowsWithoutA2002Row)
{
    const wchar_t* expected[] = {L"SolidWorks ????", L"SolidWorks 2000", L"SolidWorks 2001",
                                 L"SolidWorks 2001 Plus", L"SolidWorks 2003", L"SolidWorks 2004",
                                 L"SolidWorks 2005", L"SolidWorks 2006", L"SolidWorks 2007",
                                 L"SolidWorks 2008", L"SolidWorks 2009", L"SolidWorks 2010",
                                 L"SolidWorks 2011", L"SolidWorks 2012", L"SolidWorks 2013"};
    // Index 0 is the unknown-version name, which CheckHostVersion also shows when the expected
    // index is outside the table.
    ASSERT_EQ(15, HostVersionNameCount);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(CString(expected[i]), HostVersionNames[i]) << i;
}

struct RevisionCase {
    const wchar_t* text;  // null: the host gives none
    int index;
};
// A null text prints as "no text", so the case name stays readable.
void PrintTo(const RevisionCase& c, std::ostream* os)
{
    *os << (c.text ? "\"" + Narrow(CString(c.text)) + "\"" : std::string("no text")) << " -> " << c.index;
}


class HostVersionIndex : public HostUtils, public ::testing::WithParamInterface<RevisionCase>
{
};

TEST_P(HostVersionIndex, MajorNumberBeforeTheFirstDotPicksTheRow)
{
    // The simulator's revision text is set per case; null means the host gives none.
    hostsim::SetRevisionText(app, GetParam().text);
    EXPECT_EQ(GetParam().index, Released([&] { return TVRSWUtils::GetHostVersionIndex(app); }));
}

// The row comes from the leading integer: 16 gives 9, and each following major adds one, up to 21
// giving 14; other majors give 0. A leading space or '+' is accepted and letters after the digits
// are ignored, so "19abc.2" gives 12, but text with no dot, no leading digits or a minus sign
// gives 0.
INSTANTIATE_TEST_SUITE_P(Revisions, HostVersionIndex,
                         ::testing::Values(RevisionCase{L"16.0.0", 9}, RevisionCase{L"17.1.0", 10},
                                           RevisionCase{L"18.0.0", 11}, RevisionCase{L"19.0.0", 12},
                                           RevisionCase{L"20.0.0", 13}, RevisionCase{L"21.3.0", 14},
                                           RevisionCase{L"22.0.0", 0}, RevisionCase{L"15.2.1", 0},
                                           RevisionCase{L"", 0}, RevisionCase{nullptr, 0},
                                           RevisionCase{L"21", 0}, RevisionCase{L" 20.1", 13},
                                           RevisionCase{L"+18.0", 11}, RevisionCase{L"19abc.2", 12},
                                           RevisionCase{L"abc.2", 0}, RevisionCase{L".21", 0},
                                           RevisionCase{L"-16.0", 0}));

TEST_F(HostUtils, RevisionCallFailingGivesRowZero)
{
    hostsim::FailureScope scope;
    // A failed revision call and a null app both give row 0 rather than an error.
    hostsim::InjectFailure("IHostApp::GetRevisionText");
    EXPECT_EQ(0, Released([&] { return TVRSWUtils::GetHostVersionIndex(app); }));
    EXPECT_EQ(0, TVRSWUtils::GetHostVersionIndex(nullptr));
}

TEST_F(HostUtils, CheckHostVersionWarnsOnlyOnAMismatch)
{
    struct Case {
        const wchar_t* revision;
        int expected;
        BOOL result;
        const wchar_t* name;  // the name in the box, or null for no box
    };
    // A matching row gives TRUE and no box, and so does revision 30, whose row 0 equals an
    // expected 0; an expected 15 or -1 lies outside the table and names row 0.
    for (const Case& c : {Case{L"21.0.0", 14, TRUE, nullptr}, Case{L"21.0.0", 9, FALSE, L"SolidWorks 2008"},
                          Case{L"30.1.0", 0, TRUE, nullptr}, Case{L"16.0.0", 3, FALSE, L"SolidWorks 2001 Plus"},
                          Case{L"21.0.0", 15, FALSE, L"SolidWorks ????"},
                          Case{L"21.0.0", -1, FALSE, L"SolidWorks ????"}}) {
        SCOPED_TRACE(c.expected);
        hostsim::SetRevisionText(app, c.revision);
        BoxWatcher watcher;
        EXPECT_EQ(c.result, Released([&] { return TVRSWUtils::CheckHostVersion(app, c.expected); }));
        if (!c.name) {
            EXPECT_TRUE(watcher.boxes.empty());
            continue;
        }
        ASSERT_EQ(1u, watcher.boxes.size());
        EXPECT_EQ(L"Incompatible SolidWorks Version", watcher.boxes[0].caption);
        // The box names the expected row, not the detected one: revision 21 is row 14, but
        // expecting 9 names row 9.
        EXPECT_EQ(std::wstring(L"This add-in is designed to work with ") + c.name + L" only", watcher.boxes[0].text);
    }
}

TEST_F(HostUtils, HostFrameIsTheSimulatorsMainWindow)
{
    HWND frame = Released([&] { return TVRSWUtils::GetHostFrameHwnd(app); });
    ASSERT_TRUE(frame != nullptr);
    EXPECT_TRUE(IsWindow(frame));
    // The window object must wrap the same handle that GetHostFrameHwnd returned.
    CWnd* wnd = Released([&] { return TVRSWUtils::GetHostFrameWnd(app); });
    ASSERT_TRUE(wnd != nullptr);
    EXPECT_EQ(frame, wnd->m_hWnd);
}

TEST_F(HostUtils, HostFrameFailuresGiveNull)
{
    struct Case {
        const char* operation;
        HRESULT result;
    };
    // S_OK injected into GetMainFrame is a failure case alongside E_FAIL and S_FALSE; every case
    // must give null from both functions.
    for (const Case& c : {Case{"IHostApp::GetMainFrame", E_FAIL}, Case{"IHostApp::GetMainFrame", S_OK},
                          Case{"IHostApp::GetMainFrame", S_FALSE}, Case{"IHostFrame::GetWindowHandle", E_FAIL},
                          Case{"IHostFrame::GetWindowHandle", S_FALSE}}) {
        SCOPED_TRACE(c.operation);
        SCOPED_TRACE(c.result);
        hostsim::FailureScope scope;
        hostsim::InjectFailure(c.operation, {c.result});
        EXPECT_EQ(nullptr, Released([&] { return TVRSWUtils::GetHostFrameHwnd(app); }));
        EXPECT_EQ(nullptr, Released([&] { return TVRSWUtils::GetHostFrameWnd(app); }));
    }
    EXPECT_EQ(nullptr, TVRSWUtils::GetHostFrameHwnd(nullptr));
    EXPECT_EQ(nullptr, TVRSWUtils::GetHostFrameWnd(nullptr));
}

TEST(HostFrameHandle, TopBitSetIsSignExtended)
{
    FakeFrame frame;
    // The host reports the handle as a 32-bit LONG; with its top bit set the value is negative,
    // and widening it to a pointer-sized HWND sign-extends it.
    frame.handle = static_cast<LONG>(0x80001234u);
    FakeApp app;
    app.frame = &frame;
    HWND hwnd = TVRSWUtils::GetHostFrameHwnd(&app);
    EXPECT_EQ(static_cast<ULONG_PTR>(0xFFFFFFFF80001234ull), reinterpret_cast<ULONG_PTR>(hwnd));
    CWnd* wnd = TVRSWUtils::GetHostFrameWnd(&app);
    ASSERT_TRUE(wnd != nullptr);
    EXPECT_EQ(hwnd, wnd->m_hWnd);
    // After both calls the frame and the app are each back at a count of 1.
    EXPECT_EQ(1, frame.refs);
    EXPECT_EQ(1, app.refs);
}

TEST(HostFrameHandle, ZeroHandleGivesNoWindowObject)
{
    FakeFrame frame;
    frame.handle = 0;
    FakeApp app;
    app.frame = &frame;
    // A zero handle gives null from both functions rather than a window object for handle 0.
    EXPECT_EQ(nullptr, TVRSWUtils::GetHostFrameHwnd(&app));
    EXPECT_EQ(nullptr, TVRSWUtils::GetHostFrameWnd(&app));
    EXPECT_EQ(1, frame.refs);
    EXPECT_EQ(1, app.refs);
}

TEST(ActivePopupWindow, NullWithoutActiveWindowElseTheLastActivePopup)
{
    // The thread starts with no active window, and in that case the function returns null.
    ASSERT_EQ(nullptr, GetActiveWindow());
    EXPECT_EQ(nullptr, TVRSWUtils::GetActivePopupWindow());

    HWND owner = CreateWindowExW(0, L"Static", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner != nullptr);
    HWND popup = CreateWindowExW(0, L"Static", L"popup", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(popup != nullptr);
    SetActiveWindow(popup);
    HWND active = GetActiveWindow();
    ASSERT_TRUE(active != nullptr);
    HWND expected = GetLastActivePopup(active);
    // Activating the popup may not take effect, so either window is accepted; the function must
    // still agree with GetLastActivePopup of the active window.
    EXPECT_TRUE(expected == popup || expected == owner);
    EXPECT_EQ(expected, TVRSWUtils::GetActivePopupWindow());
    DestroyWindow(popup);
    DestroyWindow(owner);
}
