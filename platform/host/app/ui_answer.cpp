/*
 * Automatically answers the dialogs that open on the calling thread. A WH_CBT hook records each
 * top-level dialog once, when it is activated, and a thread timer calls Tick, which acts on
 * dialogs that have waited kActDelayMs and watches answered ones until they close. Answer picks a
 * handler by recognising the window: the options dialog, a Save dialog, or anything else. Each
 * handler fills in controls with sent messages but posts the button click, so the modal loop ends
 * the dialog after Tick returns. The global g_current lets the static callbacks reach the one live
 * instance.
 */
#include "ui_answer.h"

#include <commctrl.h>

#include <cstdio>

namespace meshvane_host {
namespace {

// The options dialog is recognised only when both this exact caption and the trackbar are present.
const wchar_t kOptionsCaption[] = L"Meshvane for SolidWorks Options";
const int kResolutionTrackbar = 1022;
const int kYUpCheckBox = 201;
const int kFileNameEdit = 0x480;      // edt1: the name box of the shell's Save dialog
const int kFileNameCombo = 0x47C;     // cmb13: the name box of the classic Save dialog
// Used both as the timer period and as the wait after activation before a dialog is answered.
const DWORD kActDelayMs = 30;
const DWORD kCloseTimeoutMs = 10000;

// Holds the one live instance. The static hook and timer procedures have no other way to reach it.
UiAnswerer* g_current = nullptr;

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    int length = GetWindowTextLengthW(window);
    // The extra character leaves room for the terminator GetWindowTextW writes, and the string is
    // trimmed to what was copied.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

bool IsDialogWindow(HWND window)
{
    // "#32770" is the system dialog class. Child dialogs embedded in another window are skipped,
    // so only top-level boxes are answered.
    return window && ClassOf(window) == L"#32770" && !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
}

// The non-empty texts of the window's static controls (icons skipped), joined by spaces.
std::wstring StaticTexts(HWND window)
{
    struct Collect {
        std::wstring text;
    } collect;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* out = reinterpret_cast<Collect*>(data);
            const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
            // Icon statics carry no text worth printing, so they are skipped.
            if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON) {
                std::wstring text = TextOf(child);
                if (!text.empty()) {
                    if (!out->text.empty()) out->text += L' ';
                    out->text += text;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    // Line breaks become spaces so each box prints on one output line.
    for (auto& c : collect.text)
        if (c == L'\r' || c == L'\n') c = L' ';
    return collect.text;
}

// The first descendant of the class, or NULL.
HWND FindDescendant(HWND parent, const wchar_t* className)
{
    struct Find {
        const wchar_t* name;
        HWND found;
    } find{className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Find*>(data);
            if (_wcsicmp(ClassOf(child).c_str(), f->name) == 0) {
                f->found = child;
                // Returning FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// A button's click as the dialog manager delivers it.
void PostCommand(HWND dialog, int id)
{
    // The control's handle goes in lParam, as a real click supplies it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

void PrintLine(const std::wstring& line)
{
    // The first call only measures the UTF-8 size. The length is passed explicitly, so no
    // terminator is converted.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &text[0], bytes, nullptr, nullptr);
    text += '\n';
    fputs(text.c_str(), stdout);
    // Flushing makes each line visible at once to a process reading the output.
    fflush(stdout);
}

UiAnswerer::UiAnswerer(UiAnswers answers) : m_answers(std::move(answers))
{
    // A second instance installs nothing, so its Installed() answers false.
    if (g_current) return;  // one at a time
    g_current = this;
    m_hook = SetWindowsHookExW(WH_CBT, &UiAnswerer::CbtProc, nullptr, GetCurrentThreadId());
    // With no window, the timer fires from whichever message loop this thread runs, including a
    // dialog's modal loop.
    m_timer = SetTimer(nullptr, 0, kActDelayMs, &UiAnswerer::TimerProc);
}

UiAnswerer::~UiAnswerer()
{
    if (m_timer) KillTimer(nullptr, m_timer);
    if (m_hook) UnhookWindowsHookEx(m_hook);
    // Only the instance that took g_current clears it.
    if (g_current == this) g_current = nullptr;
}

LRESULT CALLBACK UiAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    UiAnswerer* self = g_current;
    // Each window is queued only on its first activation. Reactivating an answered or pending
    // dialog does nothing.
    if (self && code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        bool known = false;
        for (HWND seen : self->m_seen) known = known || seen == window;
        if (!known && IsDialogWindow(window)) {
            self->m_seen.push_back(window);
            self->m_pending.emplace_back(window, GetTickCount());
        }
    }
    // The chain is continued even with no live instance.
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
}

void CALLBACK UiAnswerer::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_current) g_current->Tick();
}

void UiAnswerer::Tick()
{
    // Answering sends messages that can pump this thread's queue, so a nested timer call returns
    // at once.
    if (m_inTick) return;  // answering may run a nested modal loop
    m_inTick = true;
    const DWORD now = GetTickCount();
    std::vector<std::pair<HWND, DWORD>> ready;
    // Ready entries are moved out before any answer is given, because the hook may append to
    // m_pending while a dialog is being answered.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // The unsigned subtraction stays correct when GetTickCount wraps around.
        if (now - it->second >= kActDelayMs) {
            ready.push_back(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& entry : ready) {
        // A dialog that closed on its own during the delay is dropped unanswered.
        if (!IsWindow(entry.first)) continue;
        m_answered.emplace_back(entry.first, GetTickCount());
        Answer(entry.first);
    }
    // A dialog that does not go after its answer is ended, so that the host never hangs.
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        if (!IsWindow(it->first)) {
            it = m_answered.erase(it);
        } else if (GetTickCount() - it->second > kCloseTimeoutMs) {
            PrintLine(L"box: " + TextOf(it->first) + L": still open 10 s after it was answered; closed");
            ++m_unexpected;
            // EndDialog and WM_CLOSE are both used to try to end the dialog.
            EndDialog(it->first, IDCANCEL);
            PostMessageW(it->first, WM_CLOSE, 0, 0);
            it = m_answered.erase(it);
        } else {
            ++it;
        }
    }
    m_inTick = false;
}

void UiAnswerer::Answer(HWND window)
{
    const std::wstring caption = TextOf(window);
    // This test comes before the Save dialog tests, which match only by control id.
    if (caption == kOptionsCaption && GetDlgItem(window, kResolutionTrackbar)) {
        AnswerOptions(window);
        return;
    }
    if (HWND edit = GetDlgItem(window, kFileNameEdit)) {
        AnswerSaveDialog(window, edit);
        return;
    }
    // The classic dialog's name box is a combo, so the text goes into its inner Edit when one
    // exists.
    if (HWND combo = GetDlgItem(window, kFileNameCombo)) {
        HWND edit = FindDescendant(combo, L"Edit");
        AnswerSaveDialog(window, edit ? edit : combo);
        return;
    }
    AnswerOther(window);
}

void UiAnswerer::AnswerOptions(HWND window)
{
    HWND trackbar = GetDlgItem(window, kResolutionTrackbar);
    if (m_answers.resolution) {
        const int position = *m_answers.resolution;
        // TBM_SETPOS does not notify the parent, so the scroll messages below are sent to let the
        // dialog see the change.
        SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
        // What the trackbar tells its parent when the user lets go of the thumb there.
        SendMessageW(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(trackbar));
        SendMessageW(window, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
    }
    HWND check = GetDlgItem(window, kYUpCheckBox);
    if (m_answers.yUp && check) {
        const WPARAM wanted = *m_answers.yUp ? BST_CHECKED : BST_UNCHECKED;
        // A click toggles the box, which keeps the dialog's own handling. If the state is still
        // wrong afterwards, it is set directly.
        if (static_cast<WPARAM>(SendMessageW(check, BM_GETCHECK, 0, 0)) != wanted) SendMessageW(check, BM_CLICK, 0, 0);
        if (static_cast<WPARAM>(SendMessageW(check, BM_GETCHECK, 0, 0)) != wanted)
            SendMessageW(check, BM_SETCHECK, wanted, 0);
    }
    // The values are read back from the controls, so the printed line reflects what is shown even
    // when no answer was given.
    const LRESULT position = SendMessageW(trackbar, TBM_GETPOS, 0, 0);
    const bool yUp = check && SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    PrintLine(L"options: resolution " + std::to_wstring(position) + (yUp ? L", Y up" : L", Z up"));
    m_optionsAnswered = true;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Records the performance counter at the moment of answering, which OptionsAnsweredAt reports.
    m_optionsAnsweredAt = now.QuadPart;
    PostCommand(window, IDOK);
}

void UiAnswerer::AnswerSaveDialog(HWND window, HWND nameBox)
{
    const std::wstring caption = TextOf(window);
    if (m_answers.savePath.empty()) {
        PrintLine(L"box: " + caption + L": a Save dialog, and no --save-path to answer it; cancelled");
        ++m_unexpected;
        PostCommand(window, IDCANCEL);
        return;
    }
    // Remembered so that the replace-file question this dialog owns can be answered Yes.
    m_saveDialogs.push_back(window);
    SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_answers.savePath.c_str()));
    PrintLine(L"save dialog: " + m_answers.savePath);
    PostCommand(window, IDOK);
}

void UiAnswerer::AnswerOther(HWND window)
{
    const std::wstring caption = TextOf(window);
    const std::wstring text = StaticTexts(window);
    // The Save dialog's question whether to replace the file the user named: yes.
    HWND owner = GetWindow(window, GW_OWNER);
    for (HWND saveDialog : m_saveDialogs) {
        // Only a box owned by an answered Save dialog and having a Yes button is treated as the
        // replace question.
        if (owner == saveDialog && GetDlgItem(window, IDYES)) {
            PrintLine(L"save dialog: " + text + L" yes");
            PostCommand(window, IDYES);
            return;
        }
    }
    // A prefix match at position 0. An empty prefix marks no box as expected.
    const bool expected = !m_answers.expectedBoxPrefix.empty() && caption.rfind(m_answers.expectedBoxPrefix, 0) == 0;
    PrintLine(L"box: " + caption + L": " + text);
    if (!expected) ++m_unexpected;
    // The first button present is pressed, in the order OK, Cancel, No. A box with none of these
    // is sent WM_CLOSE.
    if (GetDlgItem(window, IDOK)) PostCommand(window, IDOK);
    else if (GetDlgItem(window, IDCANCEL)) PostCommand(window, IDCANCEL);
    else if (GetDlgItem(window, IDNO)) PostCommand(window, IDNO);
    else PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace meshvane_host
