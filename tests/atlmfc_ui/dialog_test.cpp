// Modal dialogs of the class library: data exchange, OK / Cancel / Esc / close box / Enter,
// window objects, module state.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "atlmfc/afxwin.h"
#include "module_dll.h"
#include "test_ids.h"
#include "uidriver.h"

using uidriver::Driver;
using uidriver::Step;

namespace {

// A dialog like the add-in's options dialog: loads given values on opening, exchanges a
// slider and a check box.
class ExchangeDlg : public CDialog
{
public:
    // The stored values are only copied into the exchanged members in OnInitDialog, so
    // m_resolution and m_yUp stay 0 until the dialog opens.
    ExchangeDlg(int storedResolution, int storedYUp)
        : CDialog(IDD_EXCHANGE), m_storedResolution(storedResolution), m_storedYUp(storedYUp)
    {
    }

    BOOL OnInitDialog() override
    {
        // Base initialisation runs first; UpdateData(FALSE) then runs DoDataExchange in the load
        // direction to push the stored values into the controls.
        CDialog::OnInitDialog();
        m_resolution = m_storedResolution;
        m_yUp = m_storedYUp;
        UpdateData(FALSE);
        // Records, while the window exists, whether its handle maps back to this object and what
        // the library's unload check answers; the tests read both after DoModal returns.
        m_selfFound = CWnd::FromHandle(m_hWnd) == this;
        m_unloadWhileOpen = AfxDllCanUnloadNow();
        // Thrown after the window exists, so a test can check that the exception leaves DoModal
        // and that no window handle is kept.
        if (m_throwOnInit) throw std::runtime_error("init failed");
        return TRUE;
    }

    void OnOK() override
    {
        // Counts every OK attempt, including ones whose exchange fails and leaves the dialog open.
        ++m_okCalls;
        CDialog::OnOK();
    }

    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Slider(pDX, IDC_SLIDER, m_resolution);
        DDX_Check(pDX, IDC_YUP, m_yUp);
        // On save, fails the next m_failSaves exchanges after both controls have been read. With a
        // value of 1, the first OK fails and the second succeeds.
        if (pDX->m_bSaveAndValidate && m_failSaves > 0) {
            --m_failSaves;
            pDX->Fail();
        }
    }

    int m_resolution = 0;
    int m_yUp = 0;
    int m_storedResolution;
    int m_storedYUp;
    // Number of saving exchanges still to fail; each failure decrements it.
    int m_failSaves = 0;
    int m_okCalls = 0;
    bool m_throwOnInit = false;
    bool m_selfFound = false;
    // Stays E_FAIL until OnInitDialog stores the library's answer.
    HRESULT m_unloadWhileOpen = E_FAIL;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ExchangeDlg, CDialog)
END_MESSAGE_MAP()

TEST(DialogExchange, ControlsOpenWithLoadedValuesAndOkTakesTheUsersChoice)
{
    // Each case gives the stored values, what the controls must show on opening, and what the
    // scripted user sets before OK.
    struct Case
    {
        int stored, storedYUp;   // loaded on opening
        int shownSlider, shownCheck;
        int userSlider, userCheck;
    } cases[] = {
        {50, 0, 50, 0, 70, 1},
        {0, 1, 0, 1, 100, 0},
        {100, 1, 100, 1, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << "/" << c.storedYUp);
        Driver ui;
        // The driver waits for the dialog titled "Exchange Test", sets both controls, then presses
        // OK.
        ui.Expect(Step().Caption(L"Exchange Test").Trackbar(IDC_SLIDER, c.userSlider).Check(IDC_YUP, c.userCheck).Ok());
        ExchangeDlg dlg(c.stored, c.storedYUp);
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_TRUE(ui.Finish()) << ui.Report();
        // The record for step 0 holds the controls as they were first seen, so it shows the loaded
        // values rather than the user's.
        const uidriver::WindowRecord* seen = ui.ForStep(0);
        ASSERT_NE(nullptr, seen);
        ASSERT_NE(nullptr, seen->Find(IDC_SLIDER));
        EXPECT_EQ(c.shownSlider, seen->Find(IDC_SLIDER)->value);
        EXPECT_EQ(c.shownCheck, seen->Find(IDC_YUP)->value);
        EXPECT_EQ(c.userSlider, dlg.m_resolution);
        EXPECT_EQ(c.userCheck, dlg.m_yUp);
        // After DoModal returns, the object no longer holds a window.
        EXPECT_EQ(nullptr, dlg.m_hWnd);
    }
}

TEST(DialogExchange, ValueOutsideTheSliderRangeLandsAtTheNearerEnd)
{
    struct Case
    {
        int stored, expected;
    } cases[] = {{150, 100}, {101, 100}, {-20, 0}, {-1, 0}, {2147483647, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        Driver ui;
        ui.Expect(Step().Ok());
        ExchangeDlg dlg(c.stored, 0);
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_TRUE(ui.Finish()) << ui.Report();
        EXPECT_EQ(c.expected, ui.ForStep(0)->Find(IDC_SLIDER)->value);
        EXPECT_EQ(c.expected, dlg.m_resolution);  // OK stores the end value
    }
}

TEST(DialogExchange, CancelEscAndCloseBoxEndWithCancelAndExchangeNothing)
{
    struct Case
    {
        const char* name;
        Step finish;
    } cases[] = {
        {"Cancel button", Step().Cancel()},
        {"Esc key", Step().Focus(IDC_SLIDER).Key(VK_ESCAPE)},
        {"close box", Step().CloseBox()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver ui;
        // Both controls are changed before the dialog closes, so finding 40 and 0 afterwards
        // proves nothing was saved.
        ui.Expect(c.finish.Trackbar(IDC_SLIDER, 90).Check(IDC_YUP, 1));
        ExchangeDlg dlg(40, 0);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_TRUE(ui.Finish()) << ui.Report();
        EXPECT_EQ(40, dlg.m_resolution);
        EXPECT_EQ(0, dlg.m_yUp);
        // None of the three closing routes runs OnOK.
        EXPECT_EQ(0, dlg.m_okCalls);
    }
}

TEST(DialogExchange, EnterOnTheSliderOrTheCheckBoxActsAsOk)
{
    for (int focus : {IDC_SLIDER, IDC_YUP}) {
        SCOPED_TRACE(focus);
        Driver ui;
        // Enter with the focus on either control must act as the default OK button.
        ui.Expect(Step().Trackbar(IDC_SLIDER, 25).Check(IDC_YUP, 1).Focus(focus).Key(VK_RETURN));
        ExchangeDlg dlg(60, 0);
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_TRUE(ui.Finish()) << ui.Report();
        EXPECT_EQ(25, dlg.m_resolution);
        EXPECT_EQ(1, dlg.m_yUp);
    }
}

TEST(DialogExchange, FailedExchangeOnOkKeepsTheDialogOpen)
{
    Driver ui;
    // Two OK presses: the first exchange fails, the second succeeds.
    ui.Expect(Step().Trackbar(IDC_SLIDER, 33).Do([](HWND dlg) {
        // Queues two OK commands: the failed exchange refuses the first and keeps the dialog open
        // for the second.
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    }).Leave());
    ExchangeDlg dlg(10, 0);
    dlg.m_failSaves = 1;
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(2, dlg.m_okCalls);
    EXPECT_EQ(33, dlg.m_resolution);
}

TEST(DialogExchange, CheckLoadTakesAnyNonZeroAsTicked)
{
    Driver ui;
    ui.Expect(Step().Ok());
    // 7 is not a check state; loading shows the box ticked and saving gives back 1.
    ExchangeDlg dlg(50, 7);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(BST_CHECKED, ui.ForStep(0)->Find(IDC_YUP)->value);
    EXPECT_EQ(1, dlg.m_yUp);
}

TEST(DialogRun, MissingTemplateGivesMinusOneWithoutAWindow)
{
    Driver ui;
    // 999 has no template in the resources, so DoModal returns -1 and no window is created.
    CDialog dlg(999);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(ui.Windows().empty());
}

TEST(DialogRun, ExceptionInInitDialogReachesTheCallerOfDoModal)
{
    Driver ui;
    ExchangeDlg dlg(50, 0);
    dlg.m_throwOnInit = true;
    EXPECT_THROW(dlg.DoModal(), std::runtime_error);
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    // After the failed dialog, nothing holds the library any more.
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
}

TEST(DialogRun, WindowObjectsAndUnloadCheck)
{
    // A null handle maps to null. An unknown handle gets a temporary object, and a second lookup
    // returns the same one, but no permanent object exists.
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
    HWND desktop = GetDesktopWindow();
    CWnd* first = CWnd::FromHandle(desktop);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(desktop, first->GetSafeHwnd());
    EXPECT_EQ(first, CWnd::FromHandle(desktop));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(desktop));
    CWnd* none = nullptr;
    EXPECT_EQ(nullptr, none->GetSafeHwnd());

    Driver ui;
    ui.Expect(Step().Ok());
    ExchangeDlg dlg(50, 0);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_TRUE(dlg.m_selfFound);                 // the running dialog stands for its window
    EXPECT_EQ(S_FALSE, dlg.m_unloadWhileOpen);    // an open dialog holds the library
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());        // a temporary object does not
    // Three base maps lie above ExchangeDlg's map; the third is the root, whose base getter
    // returns null.
    EXPECT_EQ(nullptr, dlg.GetMessageMap()->pfnGetBaseMap()->pfnGetBaseMap()->pfnGetBaseMap()->pfnGetBaseMap());
}

// Where a modal dialog opens: centred over its owner, or over the screen's work area without
// one, unless it placed itself while initialising.
class PlacedDlg : public CDialog
{
public:
    // moveTo is kept by pointer and must outlive DoModal; null means the dialog keeps the position
    // it was given.
    PlacedDlg(CWnd* parent, const POINT* moveTo) : CDialog(IDD_MODULE, parent), m_moveTo(moveTo) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (m_moveTo)
            SetWindowPos(m_hWnd, nullptr, m_moveTo->x, m_moveTo->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }

private:
    const POINT* m_moveTo;
};

struct PlacementCase
{
    const char* name;
    bool owner;
    bool ownerAtTheRightEdge;  // the owner reaches past the work area's right edge
    bool movesItself;
};
// Lets the test framework print a case by its name.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class DialogPlacement : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(DialogPlacement, OpensCentredUnlessItPlacedItself)
{
    const PlacementCase& c = GetParam();
    RECT area = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    // A 500 by 360 owner rectangle, offset 40 and 30 from the work area's top-left corner.
    RECT ownerRect = {area.left + 40, area.top + 30, area.left + 40 + 500, area.top + 30 + 360};
    // Shifts it right by area.right - ownerRect.right + 200, so its right edge lands 200 pixels
    // past the work area's edge.
    if (c.ownerAtTheRightEdge) OffsetRect(&ownerRect, area.right - ownerRect.right + 200, 0);

    HWND ownerWindow = nullptr;
    if (c.owner) {
        ownerWindow = CreateWindowExW(0, L"Static", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, ownerRect.left,
                                      ownerRect.top, ownerRect.right - ownerRect.left,
                                      ownerRect.bottom - ownerRect.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, ownerWindow);
        GetWindowRect(ownerWindow, &ownerRect);  // as the system placed it
    }
    const POINT moveTo = {area.left + 13, area.top + 17};

    RECT shown = {};
    HWND shownOwner = nullptr;
    Driver ui;
    // While the dialog is open, records its rectangle and owner for the checks made after it
    // closes.
    ui.Expect(Step().Caption(L"From EXE").Do([&](HWND dlg) {
        GetWindowRect(dlg, &shown);
        shownOwner = GetWindow(dlg, GW_OWNER);
    }).Ok());
    PlacedDlg dlg(ownerWindow ? CWnd::FromHandle(ownerWindow) : nullptr, c.movesItself ? &moveTo : nullptr);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // The owner is destroyed before the assertions below, which return early on failure.
    if (ownerWindow) DestroyWindow(ownerWindow);
    ASSERT_EQ(ownerWindow, shownOwner);

    const LONG width = shown.right - shown.left;
    const LONG height = shown.bottom - shown.top;
    if (c.movesItself) {
        EXPECT_EQ(moveTo.x, shown.left);
        EXPECT_EQ(moveTo.y, shown.top);
        return;
    }
    const RECT& centre = c.owner ? ownerRect : area;
    // Centre of the owner or work area minus half the dialog's size. For example, an area from 0
    // to 1000 and a dialog 300 wide give x = 500 - 150 = 350.
    LONG x = (centre.left + centre.right) / 2 - width / 2;
    const LONG y = (centre.top + centre.bottom) / 2 - height / 2;
    // Centring over an owner that sticks out on the right would push the dialog off screen, so its
    // right side is expected at the work area's edge instead.
    if (c.ownerAtTheRightEdge) x = area.right - width;  // kept on the screen
    // One pixel of slack covers rounding from the halving.
    EXPECT_NEAR(x, shown.left, 1);
    EXPECT_NEAR(y, shown.top, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogPlacement,
                         testing::Values(PlacementCase{"NoOwner", false, false, false},
                                         PlacementCase{"Owner", true, false, false},
                                         PlacementCase{"OwnerPastTheRightEdge", true, true, false},
                                         PlacementCase{"MovesItselfWhileInitialising", false, false, true},
                                         PlacementCase{"OwnerButMovesItself", true, false, true}),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(ModuleState, StaticStateIsTheModuleTheLibraryIsLinkedInto)
{
    // The helper DLL must already be loaded into the test process.
    HMODULE dll = GetModuleHandleW(L"atlmfc_ui_module.dll");
    ASSERT_NE(nullptr, dll);
    // The library copy inside the DLL names the DLL as its static module, while the executable's
    // static state points resources at the executable.
    EXPECT_EQ(dll, ModuleStaticInstance());
    EXPECT_EQ(GetModuleHandleW(nullptr), AfxGetStaticModuleState()->m_hCurrentResourceHandle);
    // Unswitched, both copies look up resources in the executable.
    EXPECT_EQ(GetModuleHandleW(nullptr), AfxGetResourceHandle());
    EXPECT_EQ(GetModuleHandleW(nullptr), ModuleCurrentResources());
}

TEST(ModuleState, SwitchChoosesWhichModulesTemplateIsUsed)
{
    Driver ui;
    ui.Expect(Step().Caption(L"From EXE").Ok());   // the executable's own run
    ui.Expect(Step().Caption(L"From DLL").Ok());   // the DLL under its own state
    ui.Expect(Step().Caption(L"From EXE").Ok());   // the DLL under the caller's state
    CDialog fromExe(IDD_MODULE);
    EXPECT_EQ(IDOK, fromExe.DoModal());
    EXPECT_EQ(IDOK, RunModuleDialog(TRUE));
    EXPECT_EQ(IDOK, RunModuleDialog(FALSE));
    EXPECT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(GetModuleHandleW(nullptr), ModuleCurrentResources());  // restored after the switch
}

TEST(ModuleState, MaintainStateRestoresOnScopeExit)
{
    HINSTANCE exe = GetModuleHandleW(nullptr);
    HMODULE dll = GetModuleHandleW(L"atlmfc_ui_module.dll");
    AFX_MODULE_STATE other;
    // A hand-built state that points both instance and resources at the DLL.
    other.m_hCurrentInstanceHandle = dll;
    other.m_hCurrentResourceHandle = dll;
    {
        // Each switch restores the state it replaced when its scope ends: inner returns to other,
        // outer to the thread's own state.
        AFX_MAINTAIN_STATE2 outer(&other);
        EXPECT_EQ(&other, AfxGetModuleState());
        {
            AFX_MAINTAIN_STATE2 inner(AfxGetStaticModuleState());
            EXPECT_EQ(exe, AfxGetResourceHandle());
        }
        EXPECT_EQ(dll, AfxGetResourceHandle());
        Driver ui;
        ui.Expect(Step().Caption(L"From DLL").Ok());
        // Under the switched state, the same template id loads the DLL's template.
        CDialog dlg(IDD_MODULE);
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_TRUE(ui.Finish()) << ui.Report();
    }
    EXPECT_EQ(exe, AfxGetResourceHandle());
}

class TestApp : public CWinApp
{
public:
    TestApp() : CWinApp(L"Test App") {}
};

TEST(Application, TheModulesApplicationObject)
{
    // No application object exists outside the scope; constructing one makes it current and
    // destroying it clears it again.
    EXPECT_EQ(nullptr, AfxGetApp());
    {
        TestApp app;
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_STREQ(L"Test App", app.m_pszAppName);
        EXPECT_TRUE(app.InitInstance());
        EXPECT_EQ(0, app.ExitInstance());
    }
    EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(Driver, UnexpectedWindowIsRefusedAndReported)
{
    Driver ui(2000);
    CDialog dlg(IDD_MODULE);
    // With no step expected, the driver cancels the dialog and records exactly one fault.
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_FALSE(ui.Finish());
    ASSERT_EQ(1u, ui.Faults().size());
    EXPECT_NE(std::wstring::npos, ui.Faults()[0].find(L"unexpected window \"From EXE\""));
}

TEST(Driver, WindowLeftOpenIsEndedAfterTheTimeout)
{
    // Leave keeps the dialog open, so the driver closes it itself after the given timeout and
    // reports it as still open.
    Driver ui(500);
    ui.Expect(Step().Leave());
    CDialog dlg(IDD_MODULE);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_FALSE(ui.Finish());
    ASSERT_EQ(1u, ui.Faults().size()) << ui.Report();
    EXPECT_NE(std::wstring::npos, ui.Faults()[0].find(L"still open"));
}

TEST(Driver, WaitingInAForeignModalLoopEndsAfterTheTimeout)
{
    // A window of another class runs a loop of its own; the step waits for a dialog.
    HWND other = CreateWindowExW(0, L"Static", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    Driver ui(500);
    ui.Expect(Step().Caption(L"Never"));
    DWORD start = GetTickCount();
    MSG msg;
    // A 20-second bound stops the loop if the driver never closes the window.
    while (IsWindow(other) && GetTickCount() - start < 20000 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_FALSE(IsWindow(other)) << "closed by the driver";
    EXPECT_FALSE(ui.Finish());
    ASSERT_LE(1u, ui.Faults().size());
    EXPECT_NE(std::wstring::npos, ui.Faults()[0].find(L"no dialog appeared")) << ui.Report();
}

TEST(Driver, ExpectedWindowThatNeverComesIsReported)
{
    Driver ui(500);
    // Finish is called without any window ever opening, so the expected caption is reported as
    // never having appeared.
    ui.Expect(Step().Caption(L"Never"));
    EXPECT_FALSE(ui.Finish());
    ASSERT_EQ(1u, ui.Faults().size());
    EXPECT_NE(std::wstring::npos, ui.Faults()[0].find(L"\"Never\" never appeared"));
}

}  // namespace
