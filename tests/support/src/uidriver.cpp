// Scripted answers to the dialogs a test's code shows.
#include "uidriver.h"

#include <commctrl.h>

#include <algorithm>

namespace uidriver {

namespace {

// Only one driver per thread is reachable. The static hook and timer callbacks find their driver
// through this pointer, which the constructor sets and the destructor clears.
thread_local Driver* t_driver = nullptr;

// The timer period. It is also the minimum age a noticed window must reach before Tick answers it,
// and a quarter of the 120 ms gap that Tick takes as a stalled message loop.
const UINT kTickMs = 30;
const int kFileNameCombo = 0x47C;  // cmb13
const int kFileNameEdit = 0x480;   // edt1

std::wstring ClassOf(HWND hwnd)
{
    // The buffer starts empty, so a failed call yields an empty name, and longer class names are
    // cut to 127 characters.
    wchar_t name[128] = L"";
    GetClassNameW(hwnd, name, 128);
    return name;
}

std::wstring TextOf(HWND hwnd)
{
    int length = static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
    // The count actually copied may be smaller than the length or negative. Clamping it to the
    // range 0 to length drops the terminator slot and any unused tail. For example, a length of 5
    // gives a 6-character buffer, trimmed back to at most 5.
    text.resize(static_cast<size_t>(std::max(0, std::min(got, length))));
    return text;
}

bool IsDialogWindow(HWND hwnd)
{
    // Only top-level windows of the standard dialog class pass. Embedded panes carry WS_CHILD and
    // are refused, and null or destroyed handles fail the first two checks.
    return hwnd && IsWindow(hwnd) && ClassOf(hwnd) == L"#32770" && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
}

std::vector<HWND> Descendants(HWND hwnd)
{
    std::vector<HWND> found;
    // EnumChildWindows visits all descendants, not only direct children, so controls nested inside
    // combo boxes and panes are included. The vector's address travels through the LPARAM.
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

WindowRecord Record(HWND hwnd)
{
    WindowRecord record;
    record.className = ClassOf(hwnd);
    record.caption = TextOf(hwnd);
    // Each descendant becomes a Control in enumeration order. Its value stays -1 unless the class,
    // compared without regard to case, is a trackbar, button or progress bar.
    for (HWND child : Descendants(hwnd)) {
        Control control;
        control.id = GetDlgCtrlID(child);
        control.className = ClassOf(child);
        control.text = TextOf(child);
        control.visible = IsWindowVisible(child) != FALSE;
        if (_wcsicmp(control.className.c_str(), TRACKBAR_CLASSW) == 0)
            control.value = SendMessageW(child, TBM_GETPOS, 0, 0);
        else if (_wcsicmp(control.className.c_str(), L"Button") == 0)
            control.value = SendMessageW(child, BM_GETCHECK, 0, 0);
        else if (_wcsicmp(control.className.c_str(), PROGRESS_CLASSW) == 0)
            control.value = SendMessageW(child, PBM_GETPOS, 0, 0);
        // Only non-empty Static texts go to texts, which feed HasText and the unexpected-window
        // fault. The control itself is recorded either way.
        if (_wcsicmp(control.className.c_str(), L"Static") == 0 && !control.text.empty())
            record.texts.push_back(control.text);
        record.controls.push_back(std::move(control));
    }
    return record;
}

// The file name box of a classic or item (Vista) file dialog, or NULL.
HWND FindFileNameBox(HWND dialog)
{
    // The search order is: the cmb13 combo (its inner Edit, or the combo itself when it has none),
    // then the edt1 Edit, then any visible Edit that is a direct child or sits in a ComboBox that
    // is a direct child.
    HWND combo = GetDlgItem(dialog, kFileNameCombo);
    if (combo && IsWindowVisible(combo)) {
        // The classic dialog's box is a ComboBoxEx32 holding a combo box holding the edit.
        for (HWND inner : Descendants(combo))
            if (_wcsicmp(ClassOf(inner).c_str(), L"Edit") == 0) return inner;
        return combo;
    }
    HWND edit = GetDlgItem(dialog, kFileNameEdit);
    if (edit && IsWindowVisible(edit)) return edit;
    for (HWND child : Descendants(dialog)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"Edit") != 0 || !IsWindowVisible(child)) continue;
        HWND parent = GetParent(child);
        if (parent == dialog) return child;
        if (_wcsicmp(ClassOf(parent).c_str(), L"ComboBox") == 0 && GetParent(parent) == dialog) return child;
    }
    return nullptr;
}

void PostCommand(HWND hwnd, int id)
{
    // The command is posted, not sent, so the dialog handles it in its own modal loop after the
    // timer callback returns. lParam is the control's handle, or null when the dialog has no
    // control with that id.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id)));
}

}  // namespace

std::string Narrow(const std::wstring& text)
{
    if (text.empty()) return std::string();
    // The first call measures the UTF-8 byte count for the explicit length, so no terminator is
    // counted. The second call fills a string of exactly that size.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// ---------------------------------------------------------------------------------------

const Control* WindowRecord::Find(int id) const
{
    // When several controls share an id, only the first in child order can be found.
    for (const Control& control : controls)
        if (control.id == id) return &control;
    return nullptr;
}

bool WindowRecord::HasText(const std::wstring& text) const
{
    // The match is a case-sensitive substring test, so "Save" matches the static text "Save
    // changes?".
    for (const std::wstring& t : texts)
        if (t.find(text) != std::wstring::npos) return true;
    return false;
}

// ---------------------------------------------------------------------------------------

Step& Step::Caption(std::wstring text)
{
    caption = std::move(text);
    // checkCaption tells "the caption must be empty" apart from "no caption check".
    checkCaption = true;
    return *this;
}
Step& Step::Trackbar(int id, int position)
{
    trackbars.emplace_back(id, position);
    return *this;
}
Step& Step::Check(int id, int state)
{
    checks.emplace_back(id, state);
    return *this;
}
Step& Step::Text(int id, std::wstring text)
{
    texts.emplace_back(id, std::move(text));
    return *this;
}
Step& Step::FileName(std::wstring path)
{
    fileName = std::move(path);
    setFileName = true;
    return *this;
}
Step& Step::Focus(int id)
{
    focusId = id;
    return *this;
}
Step& Step::Do(std::function<void(HWND)> action)
{
    actions.push_back(std::move(action));
    return *this;
}
Step& Step::Press(int id)
{
    // Press, Key, CloseBox and Leave each overwrite finish, so the last one called decides.
    // CloseBox and Leave keep the old finishValue, which Apply then ignores.
    finish = Finish::Command;
    finishValue = static_cast<UINT>(id);
    return *this;
}
Step& Step::Key(UINT virtualKey)
{
    finish = Finish::Key;
    finishValue = virtualKey;
    return *this;
}
Step& Step::CloseBox()
{
    finish = Finish::CloseBox;
    return *this;
}
Step& Step::Leave()
{
    finish = Finish::None;
    return *this;
}

// ---------------------------------------------------------------------------------------

Driver::Driver(DWORD timeoutMs) : m_timeout(timeoutMs)
{
    // A second driver only records this fault. It installs no hook or timer, and its destructor
    // sees t_driver pointing elsewhere, so the first driver keeps running.
    if (t_driver) {
        Fault(L"a second driver was started on this thread while another runs");
        return;
    }
    t_driver = this;
    m_hook = SetWindowsHookExW(WH_CBT, &Driver::CbtProc, nullptr, GetCurrentThreadId());
    if (!m_hook) Fault(L"the CBT hook could not be installed");
    // This is a windowless thread timer with an id chosen by the system. TimerProc runs only when
    // a message loop on this thread dispatches WM_TIMER.
    m_timer = SetTimer(nullptr, 0, kTickMs, &Driver::TimerProc);
    if (!m_timer) Fault(L"the driver's timer could not be started");
}

Driver::~Driver()
{
    // Only the driver that registered itself removes the timer and hook.
    if (t_driver != this) return;
    if (m_timer) KillTimer(nullptr, m_timer);
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_driver = nullptr;
}

Driver& Driver::Expect(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

const WindowRecord* Driver::ForStep(int index) const
{
    for (const WindowRecord& record : m_windows)
        if (record.step == index) return &record;
    return nullptr;
}

bool Driver::Finish()
{
    // The loop advances m_nextStep past every remaining step, so a second call adds no duplicate
    // faults. The result is true only when no fault was ever recorded.
    for (; m_nextStep < m_steps.size(); ++m_nextStep) {
        const Step& step = m_steps[m_nextStep];
        Fault(L"step " + std::to_wstring(m_nextStep) + L": the expected window" +
              (step.checkCaption ? L" \"" + step.caption + L"\"" : std::wstring()) + L" never appeared");
    }
    return m_faults.empty();
}

std::string Driver::Report() const
{
    std::wstring text;
    for (const std::wstring& fault : m_faults) text += L"FAULT: " + fault + L"\n";
    for (const WindowRecord& record : m_windows) {
        text += L"window (step " + std::to_wstring(record.step) + L") \"" + record.caption + L"\"\n";
        for (const Control& control : record.controls)
            text += L"  id " + std::to_wstring(control.id) + L" " + control.className + L" \"" + control.text +
                    L"\" value " + std::to_wstring(control.value) + (control.visible ? L"" : L" hidden") + L"\n";
    }
    return Narrow(text);
}

void Driver::Pump(DWORD ms)
{
    // Unsigned subtraction keeps the elapsed time right across a tick-count wraparound. Each pass
    // waits at most 10 ms, or less when input arrives.
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

LRESULT CALLBACK Driver::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Activation only queues the window; Tick answers it later. CallNextHookEx's result is
    // returned, so the hook never blocks an activation.
    if (code == HCBT_ACTIVATE && t_driver) t_driver->Notice(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK Driver::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (t_driver) t_driver->Tick();
}

void Driver::Notice(HWND hwnd)
{
    // m_seen is never cleared, so a dialog activated again (for example after its own message box
    // closes) is not answered a second time.
    if (!IsDialogWindow(hwnd)) return;
    if (std::find(m_seen.begin(), m_seen.end(), hwnd) != m_seen.end()) return;
    m_seen.push_back(hwnd);
    m_noticed.emplace_back(hwnd, GetTickCount());
}

void Driver::Fault(std::wstring text) { m_faults.push_back(std::move(text)); }

void Driver::Tick()
{
    // This is a re-entrancy guard. If a modal loop started from inside Tick (for example by a Do
    // action) dispatches WM_TIMER, the nested call returns at once.
    if (m_inTick) return;
    m_inTick = true;
    // Example: ticks at 1000 and 1200 are 200 ms apart, which exceeds 4 × 30 ms. The wait for a
    // step therefore restarts at 1200 instead of counting time when nothing pumped.
    DWORD now = GetTickCount();
    // A gap between ticks means no message loop ran: waiting starts afresh.
    if (now - m_lastTick > 4 * kTickMs) m_waitStart = now;
    // Answer also uses this as the answered time of each window.
    m_lastTick = now;

    // Dialogs that became visible without an activation the hook saw.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM self) -> BOOL {
            // Windows that are not visible are skipped here. Notice still keeps only top-level
            // dialog-class windows.
            if (IsWindowVisible(hwnd)) reinterpret_cast<Driver*>(self)->Notice(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));

    // Answer the windows noticed at least one tick ago (their set-up is done by then).
    std::vector<std::pair<HWND, DWORD>> ready;
    // Destroyed windows are dropped unanswered, hidden or too-recent ones wait, and the rest are
    // answered. The difference is cast to signed because Notice, called just above, may stamp a
    // window after now was read. Example: a window noticed at 1000 is skipped by a tick at 1020
    // and answered by the tick at 1030 or later.
    for (auto it = m_noticed.begin(); it != m_noticed.end();) {
        if (!IsWindow(it->first)) {
            it = m_noticed.erase(it);
        } else if (IsWindowVisible(it->first) && static_cast<LONG>(now - it->second) >= static_cast<LONG>(kTickMs)) {
            ready.push_back(*it);
            it = m_noticed.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& entry : ready) {
        Answer(entry.first);
        // Each answer restarts the wait, so the next step's timeout counts from the last window
        // answered.
        m_waitStart = now;
    }

    // Answered windows that stay open.
    for (Tracked& tracked : m_answered) {
        // Closed or hidden windows are skipped but stay listed. The first overdue pass records a
        // fault and calls EndDialog. After that, WM_CLOSE is posted once per further timeout while
        // the window stays open.
        if (!IsWindow(tracked.hwnd) || !IsWindowVisible(tracked.hwnd)) continue;
        if (static_cast<LONG>(now - tracked.answeredAt) < static_cast<LONG>(m_timeout)) continue;
        if (!tracked.forced) {
            Fault(L"window \"" + TextOf(tracked.hwnd) + L"\" still open " + std::to_wstring(m_timeout) +
                  L" ms after it was answered; ended by the driver");
            tracked.forced = true;
            tracked.answeredAt = now;
            EndDialog(tracked.hwnd, IDCANCEL);
        } else {
            tracked.answeredAt = now;
            PostMessageW(tracked.hwnd, WM_CLOSE, 0, 0);
        }
    }

    // A step that waits while a loop runs and no dialog comes.
    bool waiting = m_nextStep < m_steps.size() && m_noticed.empty();
    if (!waiting) {
        m_waitStart = now;
    } else if (static_cast<LONG>(now - m_waitStart) >= static_cast<LONG>(m_timeout)) {
        Fault(L"step " + std::to_wstring(m_nextStep) + L": no dialog appeared within " + std::to_wstring(m_timeout) +
              L" ms while a message loop ran; the thread's windows were closed");
        // Restarting the clock repeats the fault and the WM_CLOSE posts each timeout for as long
        // as the situation lasts.
        m_waitStart = now;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM) -> BOOL {
                if (IsWindowVisible(hwnd)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }
    m_inTick = false;
}

void Driver::Answer(HWND hwnd)
{
    // The window is recorded before any setting, so the record shows its initial state.
    WindowRecord record = Record(hwnd);
    // The window is tracked even when it is cancelled, so one that ignores the cancel is still
    // ended by Tick's timeout.
    m_answered.push_back({hwnd, m_lastTick, false});
    if (m_nextStep >= m_steps.size()) {
        Fault(L"unexpected window \"" + record.caption + L"\"" +
              (record.texts.empty() ? std::wstring() : L" saying \"" + record.texts.front() + L"\"") +
              L"; cancelled by the driver");
        m_windows.push_back(std::move(record));
        PostCommand(hwnd, IDCANCEL);
        return;
    }
    // A step is used up even when the caption check fails, so later windows still meet later
    // steps.
    int index = static_cast<int>(m_nextStep++);
    const Step& step = m_steps[static_cast<size_t>(index)];
    record.step = index;
    bool captionOk = !step.checkCaption || record.caption == step.caption;
    // The record is pushed as a copy before the caption check, so ForStep finds it whether or not
    // the step was applied.
    m_windows.push_back(record);
    if (!captionOk) {
        Fault(L"step " + std::to_wstring(index) + L": expected the window \"" + step.caption + L"\", got \"" +
              record.caption + L"\"; cancelled by the driver");
        PostCommand(hwnd, IDCANCEL);
        return;
    }
    Apply(hwnd, step);
}

void Driver::Apply(HWND hwnd, const Step& step)
{
    // Settings are sent in a fixed order: trackbars, checks, texts, file name, then actions, then
    // focus, then the finish. GetDlgItem sees only direct children. A missing id records a fault
    // and the other settings still run.
    for (const auto& setting : step.trackbars) {
        HWND control = GetDlgItem(hwnd, setting.first);
        if (!control) Fault(L"no trackbar " + std::to_wstring(setting.first));
        else SendMessageW(control, TBM_SETPOS, TRUE, setting.second);
    }
    for (const auto& setting : step.checks) {
        HWND control = GetDlgItem(hwnd, setting.first);
        if (!control) Fault(L"no check box " + std::to_wstring(setting.first));
        else SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(setting.second), 0);
    }
    for (const auto& setting : step.texts) {
        HWND control = GetDlgItem(hwnd, setting.first);
        if (!control) Fault(L"no control " + std::to_wstring(setting.first) + L" for a text");
        else SetWindowTextW(control, setting.second.c_str());
    }
    if (step.setFileName) {
        HWND box = FindFileNameBox(hwnd);
        if (!box) Fault(L"no file name box in \"" + TextOf(hwnd) + L"\"");
        else SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.fileName.c_str()));
    }
    for (const auto& action : step.actions) action(hwnd);
    if (step.focusId) {
        HWND control = GetDlgItem(hwnd, step.focusId);
        if (!control) Fault(L"no control " + std::to_wstring(step.focusId) + L" to focus");
        else SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
    switch (step.finish) {
    case Step::Finish::Command:
        PostCommand(hwnd, static_cast<int>(step.finishValue));
        break;
    case Step::Finish::Key: {
        HWND target = GetFocus();
        // The key goes to the focused control when that control is the dialog or inside it;
        // otherwise it goes to the dialog. The modal loop's dialog handling then acts on the
        // posted pair.
        if (!target || (target != hwnd && !IsChild(hwnd, target))) target = hwnd;
        PostMessageW(target, WM_KEYDOWN, step.finishValue, 1);
        PostMessageW(target, WM_KEYUP, step.finishValue, static_cast<LPARAM>(0xC0000001u));
        break;
    }
    case Step::Finish::CloseBox:
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    // Nothing is posted. The window stays tracked, so Tick ends it after the timeout if the code
    // under test leaves it open.
    case Step::Finish::None:
        break;
    }
}

}  // namespace uidriver
