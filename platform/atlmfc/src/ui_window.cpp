// Module state, window objects and their handle maps, modal dialogs, data exchange and the
// application object.
#include "atlmfc/afxwin.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Its address names the module this copy of the library is linked into.
const char g_moduleAnchor = 0;

// Finds the module that contains g_moduleAnchor without raising its reference count, so nothing
// has to free it; if that fails, the process executable is used.
HINSTANCE ModuleOfThisCode()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&g_moduleAnchor), &module))
        module = GetModuleHandleW(nullptr);
    return module;
}

// Both the instance handle and the resource handle start as the same module.
AFX_MODULE_STATE MakeState(HINSTANCE module)
{
    AFX_MODULE_STATE state;
    state.m_hCurrentInstanceHandle = module;
    state.m_hCurrentResourceHandle = module;
    return state;
}

AFX_MODULE_STATE& StaticState()
{
    // Built once, on first use, for the module this code is linked into.
    static AFX_MODULE_STATE state = MakeState(ModuleOfThisCode());
    return state;
}

// The process executable's state; the static state itself when this code is in the EXE.
AFX_MODULE_STATE& ProcessState()
{
    // The lambda runs once, on the first call; exeState is only built when this module is not the
    // executable.
    static AFX_MODULE_STATE& state = [&]() -> AFX_MODULE_STATE& {
        HINSTANCE exe = GetModuleHandleW(nullptr);
        if (StaticState().m_hCurrentInstanceHandle == exe) return StaticState();
        static AFX_MODULE_STATE exeState = MakeState(exe);
        return exeState;
    }();
    return state;
}

// A per-thread override set by AFX_MAINTAIN_STATE2; null means the process state is used.
thread_local AFX_MODULE_STATE* t_currentState = nullptr;

// Window objects by handle: the attached ones, and the temporary ones that FromHandle made
// for windows without an object (owned here).
struct HandleMaps
{
    // Guards both maps; every function here that reads or changes them holds it.
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;

    ~HandleMaps()
    {
        // The temporary objects go without touching the maps again.
        for (auto& entry : temporary) entry.second->m_hWnd = nullptr;
    }
};

HandleMaps& Maps()
{
    static HandleMaps maps;
    return maps;
}

// Thrown by CDataExchange::Fail, caught by CDialog::UpdateData.
struct DataExchangeFailure
{
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &StaticState(); }

// A thread that has set no state sees the executable's state, not this module's static one.
AFX_MODULE_STATE* AfxGetModuleState() { return t_currentState ? t_currentState : &ProcessState(); }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

void AfxSetResourceHandle(HINSTANCE resources) { AfxGetModuleState()->m_hCurrentResourceHandle = resources; }

// The previous state is saved even when the given one is null, which leaves the current state in
// place; the destructor restores the saved one, so these objects nest.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_pPrevState(t_currentState)
{
    if (state) t_currentState = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_currentState = m_pPrevState; }

// ---------------------------------------------------------------------------------------
// Message maps
// ---------------------------------------------------------------------------------------

namespace {
// A single terminating entry, shared by the three classes' maps below, so none of them adds
// handlers.
const AFX_MSGMAP_ENTRY g_noEntries[] = {{0, 0, 0, 0}};
// The base-map function of the root map: returning null ends the chain from CDialog to CWnd to
// CCmdTarget.
const AFX_MSGMAP* NoBaseMap() { return nullptr; }
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP map = {&NoBaseMap, g_noEntries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, g_noEntries};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, g_noEntries};
    return &map;
}
const AFX_MSGMAP* CDialog::GetMessageMap() const { return GetThisMessageMap(); }

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

CWnd::~CWnd()
{
    // Detaching removes this object from the permanent map, so the handle no longer leads to a
    // destroyed object.
    if (m_hWnd) Detach();
}

HWND CWnd::GetSafeHwnd() const
{
    // Callers may reach this through a NULL object pointer (an optional parent); keep the
    // compiler from assuming otherwise.
    const CWnd* self = this;
    __asm__("" : "+r"(self));
    return self ? self->m_hWnd : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd) return nullptr;
    HandleMaps& maps = Maps();
    std::lock_guard<std::mutex> guard(maps.lock);
    auto attached = maps.permanent.find(hWnd);
    if (attached != maps.permanent.end()) return attached->second;
    // operator[] inserts an empty slot for a new handle, which is then filled with a new CWnd that
    // the map owns until DeleteTempMap frees it; repeated calls return the same object.
    auto& temporary = maps.temporary[hWnd];
    if (!temporary) {
        temporary = std::make_unique<CWnd>();
        temporary->m_hWnd = hWnd;
    }
    return temporary.get();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd) return nullptr;
    HandleMaps& maps = Maps();
    std::lock_guard<std::mutex> guard(maps.lock);
    auto attached = maps.permanent.find(hWnd);
    return attached == maps.permanent.end() ? nullptr : attached->second;
}

// Frees the temporary objects whose windows no longer exist, or all of them when all is true.
void CWnd::DeleteTempMap(bool all)
{
    std::vector<std::unique_ptr<CWnd>> freed;
    {
        HandleMaps& maps = Maps();
        std::lock_guard<std::mutex> guard(maps.lock);
        for (auto it = maps.temporary.begin(); it != maps.temporary.end();) {
            if (all || !IsWindow(it->first)) {
                // Clearing the handle first keeps ~CWnd from calling Detach, which would lock the
                // mutex this thread already holds; the objects are destroyed with freed after the
                // lock is released.
                it->second->m_hWnd = nullptr;
                freed.push_back(std::move(it->second));
                it = maps.temporary.erase(it);
            } else {
                ++it;
            }
        }
    }
}

BOOL CWnd::Attach(HWND hWnd)
{
    // Fails when the handle is null or when this object already has a window.
    if (!hWnd || m_hWnd) return FALSE;
    HandleMaps& maps = Maps();
    std::lock_guard<std::mutex> guard(maps.lock);
    auto inserted = maps.permanent.emplace(hWnd, this);
    if (!inserted.second) return FALSE;  // another object stands for that window
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        HandleMaps& maps = Maps();
        std::lock_guard<std::mutex> guard(maps.lock);
        auto attached = maps.permanent.find(hWnd);
        // The entry is erased only if it belongs to this object, so detaching never removes
        // another object's mapping.
        if (attached != maps.permanent.end() && attached->second == this) maps.permanent.erase(attached);
    }
    m_hWnd = nullptr;
    return hWnd;
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text ? text : L""); }

CString CWnd::GetWindowText() const
{
    int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0) return CString();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    // The length comes from what GetWindowTextW actually copied, which may be less than the length
    // read earlier.
    int got = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
    return CString(buffer.data(), got);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL CWnd::DestroyWindow()
{
    HWND hWnd = m_hWnd;
    if (!hWnd) return FALSE;
    BOOL destroyed = ::DestroyWindow(hWnd);
    // Destruction may already have detached this object (CDialog does so on WM_NCDESTROY), so
    // Detach runs only when the same handle is still held.
    if (destroyed && m_hWnd == hWnd) Detach();
    return destroyed;
}

// ---------------------------------------------------------------------------------------
// Data exchange
// ---------------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND control = ::GetDlgItem(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, nIDC);
    if (!control) {
        wchar_t text[96];
        wsprintfW(text, L"Dialog data exchange: no control with id %d\n", nIDC);
        OutputDebugStringW(text);
        // Fail throws, so the id below is recorded only for controls that were found; UpdateData
        // then focuses the last control reached before the failing one.
        Fail();
    }
    m_idLastControl = nIDC;
    return control;
}

void CDataExchange::Fail() { throw DataExchangeFailure(); }

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageW(control, TBM_GETPOS, 0, 0));
    } else {
        int low = static_cast<int>(::SendMessageW(control, TBM_GETRANGEMIN, 0, 0));
        int high = static_cast<int>(::SendMessageW(control, TBM_GETRANGEMAX, 0, 0));
        int position = value;
        // The position is clamped to the slider's range, so with a range of 0 to 10 a value of 15
        // is shown as 10; an inverted range leaves the value unclamped.
        if (low <= high) position = std::min(std::max(position, low), high);
        ::SendMessageW(control, TBM_SETPOS, TRUE, position);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    } else {
        // A value outside BST_UNCHECKED to BST_INDETERMINATE, such as 5, is shown as checked.
        WPARAM state = (value >= BST_UNCHECKED && value <= BST_INDETERMINATE) ? static_cast<WPARAM>(value) : BST_CHECKED;
        ::SendMessageW(control, BM_SETCHECK, state, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------

namespace {
// Centres a top-level window over its owner when the owner is shown and not minimised,
// otherwise over the work area of the monitor it is on, and keeps it inside that work area.
void CentreOverOwner(HWND window)
{
    HWND owner = ::GetWindow(window, GW_OWNER);
    if (owner && (!::IsWindowVisible(owner) || ::IsIconic(owner))) owner = nullptr;

    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    RECT area = {};
    // The monitor is chosen from the owner when there is one; without monitor information, the
    // primary work area from SPI_GETWORKAREA is used.
    if (!::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    else
        area = monitor.rcWork;
    RECT centre = area;
    if (owner) ::GetWindowRect(owner, &centre);

    RECT own = {};
    if (!::GetWindowRect(window, &own)) return;
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    // For a 400 by 300 window in a work area of 0..1920 by 0..1040 with no owner, x = 960 - 200 =
    // 760 and y = 520 - 150 = 370; over an owner spanning 1800..2200, x = 2000 - 200 = 1800 is
    // pulled back to 1920 - 400 = 1520.
    LONG x = (centre.left + centre.right) / 2 - width / 2;
    LONG y = (centre.top + centre.bottom) / 2 - height / 2;
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    // The left and top checks come last, so a window larger than the area keeps its top-left
    // corner inside it.
    if (y < area.top) y = area.top;
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

HWND CDialog::PreModalOwner() const
{
    // Without a parent, the owner is the root of the active window, or none when no window is
    // active.
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (parent) return parent;
    HWND active = ::GetActiveWindow();
    return active ? ::GetAncestor(active, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal()
{
    // Registers the common control classes, such as the trackbar that DDX_Slider talks to, before
    // the template is created.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);

    m_pendingError = nullptr;
    INT_PTR result = ::DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), PreModalOwner(),
                                       &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // A handle still attached here would make the next Attach fail, so a second DoModal on this
    // object needs it cleared.
    if (m_hWnd) Detach();
    if (m_pendingError) {
        std::exception_ptr error = m_pendingError;
        m_pendingError = nullptr;
        // An exception caught in DialogProc is rethrown here, after the dialog is gone.
        std::rethrow_exception(error);
    }
    return result;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialog*>(lParam);
        // lParam carries the CDialog that DoModal passed; any other message for a handle with no
        // attached CDialog returns FALSE.
        if (!dialog || !dialog->Attach(hwnd)) return FALSE;
    } else {
        // dynamic_cast rejects a handle attached to some other CWnd type.
        dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
        if (!dialog) return FALSE;
    }
    // No exception may unwind through the system's dialog manager: keep it for DoModal.
    try {
        switch (message) {
        case WM_INITDIALOG: {
            // A dialog that did not place itself while initialising is centred.
            RECT before = {};
            ::GetWindowRect(hwnd, &before);
            BOOL result = dialog->OnInitDialog();
            RECT after = {};
            if (::IsWindow(hwnd) && ::GetWindowRect(hwnd, &after) && ::EqualRect(&before, &after))
                CentreOverOwner(hwnd);
            return result;
        }
        case WM_COMMAND:
            // Only button clicks on IDOK and IDCANCEL are handled; everything else returns FALSE
            // for the dialog manager's default handling.
            if (HIWORD(wParam) == BN_CLICKED) {
                if (LOWORD(wParam) == IDOK) {
                    dialog->OnOK();
                    return TRUE;
                }
                if (LOWORD(wParam) == IDCANCEL) {
                    dialog->OnCancel();
                    return TRUE;
                }
            }
            break;
        case WM_NCDESTROY:
            dialog->Detach();
            break;
        default:
            break;
        }
    } catch (...) {
        // The dialog ends with -1, but DoModal rethrows the stored exception instead of returning
        // that value.
        dialog->m_pendingError = std::current_exception();
        ::EndDialog(hwnd, -1);
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation keeps the dialog open, with focus on the control where the exchange
    // stopped.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    try {
        // Only DataExchangeFailure turns into FALSE; any other exception from a DDX routine
        // propagates.
        DoDataExchange(&exchange);
    } catch (const DataExchangeFailure&) {
        // Show the user where the exchange stopped.
        if (saveAndValidate && exchange.m_idLastControl) {
            HWND control = ::GetDlgItem(m_hWnd, exchange.m_idLastControl);
            if (control) ::SetFocus(control);
        }
        return FALSE;
    }
    return TRUE;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// ---------------------------------------------------------------------------------------
// Application object
// ---------------------------------------------------------------------------------------

CWinApp::CWinApp(const wchar_t* appName)
{
    if (appName && *appName) {
        m_appName = appName;
    } else {
        wchar_t path[MAX_PATH] = L"";
        // Without a name, one is taken from this module's file: C:\Tools\viewer.exe gives
        // "viewer"; a name whose only dot comes first, such as ".cfg", is kept whole because dot
        // must be above 0.
        GetModuleFileNameW(StaticState().m_hCurrentInstanceHandle, path, MAX_PATH);
        CString name(path);
        name = name.Mid(name.ReverseFind(L'\\') + 1);
        int dot = name.ReverseFind(L'.');
        m_appName = dot > 0 ? name.Left(dot) : name;
    }
    // The pointer refers to m_appName's buffer, so it stays valid only while m_appName is
    // unchanged.
    m_pszAppName = m_appName.GetString();
    // The most recently constructed application becomes the current one; the destructor clears it
    // only if it is still this object.
    StaticState().m_pCurrentWinApp = this;
}

CWinApp::~CWinApp()
{
    if (StaticState().m_pCurrentWinApp == this) StaticState().m_pCurrentWinApp = nullptr;
}

CWinApp* AfxGetApp() { return StaticState().m_pCurrentWinApp; }

// Reports S_FALSE while any attached window still exists; otherwise it purges the temporary
// objects for dead windows and allows unloading.
HRESULT AfxDllCanUnloadNow()
{
    {
        HandleMaps& maps = Maps();
        std::lock_guard<std::mutex> guard(maps.lock);
        for (const auto& entry : maps.permanent)
            if (IsWindow(entry.first)) return S_FALSE;
    }
    CWnd::DeleteTempMap(false);
    return S_OK;
}
