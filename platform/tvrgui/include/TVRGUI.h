// The maker's GUI library: registry values, the about box, a progress window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "atlmfc/afxwin.h"
#include "atlmfc/cstring.h"

// Numbers and flags under a key of HKEY_CURRENT_USER, stored as REG_DWORD values.
// A missing key or value, or a value of another type or size, reads as the default.
class TVRRegistry
{
public:
    TVRRegistry();
    ~TVRRegistry();

    // The key (below HKEY_CURRENT_USER) that later reads and writes act under. The number
    // is kept for the callers' convention and has no effect. Returns 1, or 0 for an empty
    // key (reads then give defaults and writes fail, so nothing lands in the hive's root).
    int SetKey(CString key, int reserved);

    int ReadInt(CString name, int defaultValue);
    // 1 when the stored value is non-zero, 0 when it is zero, else the default.
    int ReadBool(CString name, int defaultValue);
    // Creates the key when needed. 1 on success, 0 on failure.
    int WriteInt(CString name, int value);
    // Stores 1 for any non-zero value, else 0. 1 on success, 0 on failure.
    int WriteBool(CString name, int value);

private:
    CString m_key;
};

class TVRGUIUtils
{
public:
    // A modal about box titled "About <text>" that shows the text, with an OK button. Its
    // owner is *window when window is not NULL, else the calling thread's active window;
    // with no owner the box is modal to all the thread's windows.
    static void About(const CString& text, HWND* window);
};

// A modeless progress window: a title, a status line and a progress bar. Nothing shows
// until StartProgress; the window goes with EndProgress or the object. Use it on one thread
// (the one that constructs it); it lets its own window repaint on each update.
class TVRProgress
{
public:
    TVRProgress(CString title, CString status, double min, double max, CWnd* parent);
    ~TVRProgress();
    TVRProgress(const TVRProgress&) = delete;
    TVRProgress& operator=(const TVRProgress&) = delete;

    // The end of the range; the bar spans (max - min) steps of 1.
    void SetMax(double max);
    // Shows the window (once; later calls only bring it back into view).
    void StartProgress();
    // Advances the bar by the step, kept within the range.
    void StepIt(double step);
    void SetStatus(CString status);
    // Closes the window. Safe to call when it never started or has already ended.
    void EndProgress();

    // The window, or NULL while it is not shown.
    HWND GetSafeHwnd() const { return m_window.get(); }
    // The position reached, within [min, max].
    double GetPos() const { return m_pos; }

    // Class name of the progress window.
    static const wchar_t* WindowClassName();

    // For tests: while `lines` is set, every object appends one line per operation, in call
    // order: TVRProgress("title", "status", 0, 100, NULL) (the parent NULL or <window>),
    // SetMax(12), StartProgress(), StepIt(1), SetStatus("text"), EndProgress(), ~TVRProgress().
    // Numbers in the shortest form that reads back exactly. NULL stops the recording. The
    // window still works as usual. One thread only.
    static void SetCallRecorder(std::vector<std::wstring>* lines);

private:
    // Owns the top-level window.
    struct WindowDestroyer
    {
        HWND h = nullptr;
        WindowDestroyer() = default;
        WindowDestroyer(const WindowDestroyer&) = delete;
        WindowDestroyer& operator=(const WindowDestroyer&) = delete;
        ~WindowDestroyer() { reset(); }
        HWND get() const { return h; }
        void reset(HWND next = nullptr)
        {
            if (h && IsWindow(h)) DestroyWindow(h);
            h = next;
        }
    };

    void UpdateBar();
    void Repaint();
    void Close();

    CString m_title;
    CString m_status;
    double m_min;
    double m_max;
    double m_pos;
    HWND m_owner;
    WindowDestroyer m_window;
    HWND m_bar = nullptr;     // children, destroyed with the window
    int m_barPosition = -1;   // what the bar was last told
    DWORD m_lastRepaint = 0;  // GetTickCount of the last repaint
    HWND m_statusLine = nullptr;
};
