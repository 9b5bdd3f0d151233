// Drives modal dialogs and message boxes from a test, on the test's own thread.
//
// A Driver installs a WH_CBT hook on the calling thread and a thread timer. Each top-level
// dialog-class ("#32770") window that is activated is answered once (Wine also reports
// activation with a NULL window and for inner panes; those are ignored) by the next Step of
// the script: the driver first records the window (caption, static texts, every control's
// id, class, text and state), then sets the controls the step names, then finishes the
// window as the step says (a button's WM_COMMAND, a key, the close box).
//
// The driver acts from its timer, so it needs the modal loop of the code under test; it
// acts about 30 ms after the window shows.
//
// Faults, none of which hangs the test:
//  - a window for which no step is left, or whose caption differs from the step's: recorded
//    and cancelled (WM_COMMAND IDCANCEL);
//  - a window still open `timeout` after it was answered: recorded and ended (EndDialog
//    IDCANCEL, then WM_CLOSE);
//  - a step waiting `timeout` while a message loop runs and no dialog comes: recorded, and
//    every visible window of the thread gets WM_CLOSE;
//  - a step never used: Finish() records it.
//
// Common file dialogs under Wine 8, as measured (both answered by FileName(path) then Ok()):
//  - the classic GetSaveFileNameW / GetOpenFileNameW dialog ("Save As"): the file name box
//    is the ComboBoxEx32 cmb13 (0x47C) holding a ComboBox holding an Edit; WM_SETTEXT on
//    that Edit and WM_COMMAND IDOK accept the name (the default extension is appended to a
//    name without one; another extension is kept);
//  - the shell's IFileSaveDialog / IFileOpenDialog ("Save"): also a "#32770" dialog; the
//    file name box is the Edit edt1 (0x480), a direct child; WM_SETTEXT and WM_COMMAND IDOK
//    accept the name. Wine 8 appends the default extension to any name whose extension is
//    another one ("Bracket.txt" gives "Bracket.txt.3ds").
//  - Cancel (WM_COMMAND IDCANCEL) ends either one; IFileDialog::Show then returns
//    HRESULT_FROM_WIN32(ERROR_CANCELLED).
//  - With the overwrite prompt on, an existing file brings a Yes/No message box (another
//    #32770 owned by the file dialog, captioned "Save" or "Error"): script a step for it
//    (Press(IDYES) / Press(IDNO)).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace uidriver {

// One control of a recorded window.
struct Control
{
    int id = 0;
    std::wstring className;
    std::wstring text;
    // Trackbar: position; button: check state; progress bar: position; otherwise -1.
    long long value = -1;
    bool visible = false;
};

// What the driver saw of one window, just before it acted on it.
struct WindowRecord
{
    std::wstring className;
    std::wstring caption;
    std::vector<std::wstring> texts;  // non-empty texts of the "Static" controls, in child order
    std::vector<Control> controls;    // all descendants, in child order
    int step = -1;                    // index of the step that answered it; -1 when unexpected

    // The control with the id (the first of them), or nullptr.
    const Control* Find(int id) const;
    // True when one of the static texts contains the text.
    bool HasText(const std::wstring& text) const;
};

// One scripted answer to one window.
class Step
{
public:
    enum class Finish { Command, Key, CloseBox, None };

    // The window's caption must be exactly this.
    Step& Caption(std::wstring caption);
    // Set a trackbar's position (TBM_SETPOS with redraw).
    Step& Trackbar(int id, int position);
    // Set a button's check state (BM_SETCHECK).
    Step& Check(int id, int state);
    // Set a control's text (WM_SETTEXT).
    Step& Text(int id, std::wstring text);
    // Type a name into a common file dialog's file name box (see the notes above).
    Step& FileName(std::wstring path);
    // Give a control the focus before the finishing action.
    Step& Focus(int id);
    // Anything else, called with the window after the settings above.
    Step& Do(std::function<void(HWND)> action);

    // Finishing actions (the last one given counts); the default is Press(IDOK).
    Step& Press(int id);
    Step& Ok() { return Press(IDOK); }
    Step& Cancel() { return Press(IDCANCEL); }
    // A key press posted to the focused control, for the dialog manager (VK_RETURN, VK_ESCAPE).
    Step& Key(UINT virtualKey);
    // The window's close box (WM_SYSCOMMAND SC_CLOSE).
    Step& CloseBox();
    // No finishing action: the code under test closes the window itself.
    Step& Leave();

    std::wstring caption;
    bool checkCaption = false;
    std::vector<std::pair<int, int>> trackbars;
    std::vector<std::pair<int, int>> checks;
    std::vector<std::pair<int, std::wstring>> texts;
    bool setFileName = false;
    std::wstring fileName;
    int focusId = 0;
    std::vector<std::function<void(HWND)>> actions;
    Finish finish = Finish::Command;
    UINT finishValue = IDOK;
};

// Shorthand steps.
inline Step Ok() { return Step().Ok(); }
inline Step Cancel() { return Step().Cancel(); }
inline Step Press(int id) { return Step().Press(id); }

// The script runner; one at a time per thread, on the thread that runs the modal code.
class Driver
{
public:
    explicit Driver(DWORD timeoutMs = 5000);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Appends a step to the script.
    Driver& Expect(Step step);

    // Every window answered or refused so far, in order.
    const std::vector<WindowRecord>& Windows() const { return m_windows; }
    // The record of the window answered by step `index`, or nullptr.
    const WindowRecord* ForStep(int index) const;
    const std::vector<std::wstring>& Faults() const { return m_faults; }

    // Ends the script: a fault for each step never used. True when all steps were used and
    // nothing went wrong.
    bool Finish();
    // Faults and windows as readable text for a test's failure message.
    std::string Report() const;

    // Lets queued messages and the driver's timer run for about `ms` (for modeless windows).
    static void Pump(DWORD ms);

private:
    struct Tracked
    {
        HWND hwnd;
        DWORD answeredAt;
        bool forced;
    };

    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    void Notice(HWND hwnd);
    void Tick();
    void Answer(HWND hwnd);
    void Apply(HWND hwnd, const Step& step);
    void Fault(std::wstring text);

    DWORD m_timeout;
    HHOOK m_hook = nullptr;
    UINT_PTR m_timer = 0;
    std::vector<Step> m_steps;
    size_t m_nextStep = 0;
    std::vector<HWND> m_seen;        // every window noticed (answered once each)
    std::vector<std::pair<HWND, DWORD>> m_noticed;  // waiting to be answered, with the time noticed
    std::vector<Tracked> m_answered;
    std::vector<WindowRecord> m_windows;
    std::vector<std::wstring> m_faults;
    DWORD m_lastTick = 0;
    DWORD m_waitStart = 0;
    bool m_inTick = false;
};

// UTF-8 form of a wide string, for test messages.
std::string Narrow(const std::wstring& text);

}  // namespace uidriver
