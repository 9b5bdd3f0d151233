// A modeless progress window with a status line and a progress bar.
#include "TVRGUI.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

const wchar_t kClassName[] = L"TVRProgressWindow";
const int kBarScale = 500;  // the bar's own range, about its width in pixels; positions are mapped onto it
const int kClientWidth = 360;
const int kClientHeight = 84;
const int kMargin = 12;
const DWORD kRepaintInterval = 20;  // milliseconds between repaints while stepping

const char g_moduleAnchor = 0;

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&g_moduleAnchor), &module))
        module = GetModuleHandleW(nullptr);
    return module;
}

LRESULT CALLBACK ProgressWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) return 0;  // the work it shows decides when it goes
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window class lives exactly as long as a progress window does. A class that a DLL
// registers outlives the DLL: left behind, it would point into unloaded code once the DLL is
// unloaded and loaded again (the sketch and solid builders of an add-in turned off and on).
// So the first window registers it and the last one to go unregisters it.
std::mutex g_classLock;
int g_windowsOfTheClass = 0;

bool RegisterProgressClass(HINSTANCE module)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(module, kClassName, &existing)) return true;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ProgressWindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Counts one more window of the class, registering the class for the first.
bool AcquireProgressClass(HINSTANCE module)
{
    std::lock_guard<std::mutex> guard(g_classLock);
    if (!RegisterProgressClass(module)) return false;
    ++g_windowsOfTheClass;
    return true;
}

// Counts one window less (after it was destroyed); the last one takes the class with it.
void ReleaseProgressClass(HINSTANCE module)
{
    std::lock_guard<std::mutex> guard(g_classLock);
    if (g_windowsOfTheClass > 0 && --g_windowsOfTheClass == 0 && !UnregisterClassW(kClassName, module))
        OutputDebugStringW(L"TVRProgress: the window class could not be unregistered\n");
}

std::vector<std::wstring>* g_recorder = nullptr;

// The shortest decimal form of the number that reads back to the same double.
std::wstring NumberText(double value)
{
    wchar_t text[40];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        swprintf(text, sizeof(text) / sizeof(text[0]), L"%.0f", value);
        return text;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        swprintf(text, sizeof(text) / sizeof(text[0]), L"%.*g", digits, value);
        if (wcstod(text, nullptr) == value) break;
    }
    return text;
}

std::wstring QuotedText(const CString& text)
{
    return L"\"" + std::wstring(static_cast<const wchar_t*>(text)) + L"\"";
}

void Record(const std::wstring& line)
{
    if (g_recorder) g_recorder->push_back(line);
}

}  // namespace

const wchar_t* TVRProgress::WindowClassName() { return kClassName; }

void TVRProgress::SetCallRecorder(std::vector<std::wstring>* lines) { g_recorder = lines; }

TVRProgress::TVRProgress(CString title, CString status, double min, double max, CWnd* parent)
    : m_title(title), m_status(status), m_min(min), m_max(max), m_pos(min), m_owner(nullptr)
{
    HWND parentWindow = parent ? parent->m_hWnd : nullptr;
    if (parentWindow) m_owner = GetAncestor(parentWindow, GA_ROOT);
    Record(L"TVRProgress(" + QuotedText(title) + L", " + QuotedText(status) + L", " + NumberText(min) + L", " +
           NumberText(max) + L", " + (parent ? L"<window>" : L"NULL") + L")");
}

TVRProgress::~TVRProgress()
{
    Record(L"~TVRProgress()");
    Close();
}

void TVRProgress::SetMax(double max)
{
    Record(L"SetMax(" + NumberText(max) + L")");
    m_max = max;
    m_pos = std::min(std::max(m_pos, m_min), std::max(m_min, m_max));
    UpdateBar();
}

void TVRProgress::StartProgress()
{
    Record(L"StartProgress()");
    if (m_window.get()) {
        ShowWindow(m_window.get(), SW_SHOWNOACTIVATE);
        Repaint();
        return;
    }
    HINSTANCE module = ThisModule();
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    if (!AcquireProgressClass(module)) {
        OutputDebugStringW(L"TVRProgress: the window class could not be registered\n");
        return;
    }

    HWND owner = m_owner;
    if (!owner) {
        HWND active = GetActiveWindow();
        owner = active ? GetAncestor(active, GA_ROOT) : nullptr;
    }
    DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    RECT area = {};
    if (!owner || !GetWindowRect(owner, &area)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int x = area.left + std::max(0L, (area.right - area.left - width) / 2);
    int y = area.top + std::max(0L, (area.bottom - area.top - height) / 2);

    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, m_title, style, x, y, width, height, owner,
                                  nullptr, module, nullptr);
    if (!window) {
        ReleaseProgressClass(module);
        OutputDebugStringW(L"TVRProgress: the window could not be created\n");
        return;
    }
    m_window.reset(window);

    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    m_statusLine = CreateWindowExW(0, L"Static", m_status, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, kMargin,
                                   kMargin, kClientWidth - 2 * kMargin, 20, window, nullptr, module, nullptr);
    m_bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, kMargin, kMargin + 30,
                            kClientWidth - 2 * kMargin, 22, window, nullptr, module, nullptr);
    if (m_statusLine) SendMessageW(m_statusLine, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (m_bar) SendMessageW(m_bar, PBM_SETRANGE32, 0, kBarScale);
    UpdateBar();
    ShowWindow(window, SW_SHOWNOACTIVATE);
    Repaint();
}

void TVRProgress::StepIt(double step)
{
    Record(L"StepIt(" + NumberText(step) + L")");
    double next = m_pos + step;
    if (std::isfinite(next)) m_pos = std::min(std::max(next, m_min), std::max(m_min, m_max));
    UpdateBar();
}

void TVRProgress::SetStatus(CString status)
{
    Record(L"SetStatus(" + QuotedText(status) + L")");
    m_status = status;
    if (m_statusLine) {
        SetWindowTextW(m_statusLine, m_status);
        Repaint();
    }
}

void TVRProgress::EndProgress()
{
    Record(L"EndProgress()");
    Close();
}

void TVRProgress::Close()
{
    m_bar = nullptr;
    m_barPosition = -1;
    m_statusLine = nullptr;
    if (!m_window.get()) return;
    m_window.reset();
    ReleaseProgressClass(ThisModule());
}

void TVRProgress::UpdateBar()
{
    if (!m_bar) return;
    double span = m_max - m_min;
    int position = 0;
    if (span > 0 && std::isfinite(span)) position = static_cast<int>(std::lround((m_pos - m_min) / span * kBarScale));
    position = std::min(std::max(position, 0), kBarScale);
    if (position != m_barPosition) {
        SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        m_barPosition = position;
    }
    // A builder steps once per item, often hundreds of thousands of times: drawing on every
    // step would cost more than the work it shows, so the window catches up every few
    // milliseconds and at the end of the range.
    if (GetTickCount() - m_lastRepaint >= kRepaintInterval || position == kBarScale) Repaint();
}

void TVRProgress::Repaint()
{
    HWND window = m_window.get();
    if (!window) return;
    m_lastRepaint = GetTickCount();
    UpdateWindow(window);
    // The caller's work keeps the thread busy: let this window handle what is queued for it.
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
