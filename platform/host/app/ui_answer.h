// Answers the add-in's dialogs the way a user at the host would, on the host's own thread:
// the export options dialog (resolution and Y-up as asked, then OK), the Save dialog (the
// given path, then Save, and Yes when asked to replace that file), and every other dialog or
// message box is printed ("box: <caption>: <text>") and closed.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace meshvane_host {

struct UiAnswers {
    std::optional<int> resolution;    // trackbar 1022 of the options dialog; none: left as shown
    std::optional<bool> yUp;          // check box 201 of the options dialog; none: left as shown
    std::wstring savePath;            // typed into a Save dialog; empty: the dialog is cancelled
    std::wstring expectedBoxPrefix;   // a message box whose caption starts with it is expected
};

// Installs a WH_CBT hook and a thread timer on the calling thread for its lifetime; acts on a
// dialog about 30 ms after it is activated, from the modal loop that shows it. One at a time.
class UiAnswerer {
public:
    explicit UiAnswerer(UiAnswers answers);
    ~UiAnswerer();
    UiAnswerer(const UiAnswerer&) = delete;
    UiAnswerer& operator=(const UiAnswerer&) = delete;

    bool Installed() const { return m_hook != nullptr && m_timer != 0; }
    // Message boxes and dialogs that a user would not expect, plus dialogs that would not close.
    int Unexpected() const { return m_unexpected; }
    bool OptionsAnswered() const { return m_optionsAnswered; }
    // The performance counter when the options dialog was answered; 0 before.
    LONGLONG OptionsAnsweredAt() const { return m_optionsAnsweredAt; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    void Answer(HWND window);
    void AnswerOptions(HWND window);
    void AnswerSaveDialog(HWND window, HWND nameBox);
    void AnswerOther(HWND window);

    UiAnswers m_answers;
    HHOOK m_hook = nullptr;
    UINT_PTR m_timer = 0;
    std::vector<HWND> m_seen;                        // answered once each
    std::vector<std::pair<HWND, DWORD>> m_pending;   // activated, with the time
    std::vector<std::pair<HWND, DWORD>> m_answered;  // to watch until they close
    std::vector<HWND> m_saveDialogs;
    int m_unexpected = 0;
    bool m_optionsAnswered = false;
    LONGLONG m_optionsAnsweredAt = 0;
    bool m_inTick = false;
};

// Writes a line to standard output as UTF-8 and flushes it.
void PrintLine(const std::wstring& line);

}  // namespace meshvane_host
