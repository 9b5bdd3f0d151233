// The class library's window subset: objects, command targets, windows, modal dialogs with
// dialog data exchange, module state and the application object.
//
// Threading: every window object is used on the thread that created its window. The module
// state switch (AFX_MAINTAIN_STATE2) is per thread. The handle maps are shared by the
// threads of one module and guarded by a lock.
//
// This library is linked statically; every module (EXE or DLL) that links it has its own
// copy of the module state, the handle maps and the application object.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <exception>

#include "atlmfc/cstring.h"

class CWinApp;
class CWnd;
class CDialog;
class CDataExchange;

// ---------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------

// Which module the library works for: its instance and where resources are looked up.
struct AFX_MODULE_STATE
{
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
};

// The state of the module this library is linked into (the DLL when linked into a DLL, the
// executable when linked into an executable). The same object on every call.
AFX_MODULE_STATE* AfxGetStaticModuleState();
// The calling thread's current state: the process executable's state unless switched.
AFX_MODULE_STATE* AfxGetModuleState();
// The current state's resource module (where dialog templates are looked up).
HINSTANCE AfxGetResourceHandle();
// The current state's instance handle.
HINSTANCE AfxGetInstanceHandle();
// Sets the current state's resource module.
void AfxSetResourceHandle(HINSTANCE resources);

// Makes the given state the calling thread's current state for the life of the object and
// restores the previous one when it goes. A NULL state leaves the current one in place.
class AFX_MAINTAIN_STATE2
{
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevState;
};

// ---------------------------------------------------------------------------------------
// Message maps: enough for a class to declare that it handles no message of its own.
// ---------------------------------------------------------------------------------------

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;  // 0 ends the table
    UINT nCode;
    UINT nID;
    UINT nLastID;
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                  \
public:                                                        \
    const AFX_MSGMAP* GetMessageMap() const override;          \
protected:                                                     \
    static const AFX_MSGMAP* GetThisMessageMap();

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                         \
    {                                                                                       \
        typedef baseClass TheBaseClass;                                                     \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                   \
            {0, 0, 0, 0}};                                                                  \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,             \
                                              &_messageEntries[0]};                         \
        return &messageMap;                                                                 \
    }

// ---------------------------------------------------------------------------------------
// Objects, command targets, windows
// ---------------------------------------------------------------------------------------

class CObject
{
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

class CCmdTarget : public CObject
{
public:
    CCmdTarget() = default;
    // The class's message map; its base map is reached through pfnGetBaseMap.
    virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

class CWnd : public CCmdTarget
{
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Detaches the object from its window (the window itself is not destroyed).
    ~CWnd() override;

    // The window object for a handle: the object attached to it, or else a temporary one
    // that the library owns and frees (see DeleteTempMap). Never NULL for a non-NULL
    // handle; NULL for NULL. The same object for the same handle until it is freed.
    static CWnd* FromHandle(HWND hWnd);
    // The attached object for a handle, or NULL.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Frees the temporary objects of windows that no longer exist; with all = true, frees
    // every temporary object. Pointers returned by FromHandle for them become invalid.
    static void DeleteTempMap(bool all = false);

    // Attaches the object to a window (the object then stands for it in FromHandle).
    BOOL Attach(HWND hWnd);
    HWND Detach();

    // The window handle; NULL also when called through a NULL object pointer, as callers
    // of the class library may do with an optional parent.
    HWND GetSafeHwnd() const;
    operator HWND() const { return GetSafeHwnd(); }

    CWnd* GetDlgItem(int nID) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(const wchar_t* text);
    CString GetWindowText() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowVisible() const;
    BOOL DestroyWindow();

    const AFX_MSGMAP* GetMessageMap() const override;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

// ---------------------------------------------------------------------------------------
// Modal dialogs and dialog data exchange
// ---------------------------------------------------------------------------------------

// One data exchange between a dialog's controls and its members.
class CDataExchange
{
public:
    BOOL m_bSaveAndValidate;  // TRUE: controls -> members; FALSE: members -> controls
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;

    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

    // The control with the id; an exchange with a missing control fails.
    HWND PrepareCtrl(int nIDC);
    // Ends the exchange as failed: UpdateData returns FALSE.
    [[noreturn]] void Fail();
};

// A trackbar's position. Loading puts a value outside the control's range at the nearer
// end of the range, as the control itself does.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
// A check box's state: 0 unchecked, 1 checked, 2 indeterminate. Loading any other value
// ticks the box (non-zero means set).
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog from the template with this id in the current module state's
    // resource module. Returns the value given to EndDialog (IDOK, IDCANCEL, ...), or -1
    // when the dialog could not be created (no such template, a control class missing).
    // A NULL parent makes the dialog modal to the thread's active top-level window. Unless
    // OnInitDialog moved or sized it, the dialog opens centred over its owner (when the owner
    // is shown and not minimised), otherwise over the work area of the screen.
    virtual INT_PTR DoModal();

    // The base does the initial data exchange (members -> controls) and returns TRUE.
    virtual BOOL OnInitDialog();
    // The base takes the controls' values and ends the dialog with IDOK; when the exchange
    // fails the dialog stays open.
    virtual void OnOK();
    // The base ends the dialog with IDCANCEL and exchanges nothing.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);

    // saveAndValidate TRUE: controls -> members; FALSE: members -> controls. FALSE when
    // the exchange failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    const AFX_MSGMAP* GetMessageMap() const override;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    // The owner window for a modal run: the parent's window, or the top-level window the
    // user is working in.
    HWND PreModalOwner() const;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    std::exception_ptr m_pendingError;
};

// ---------------------------------------------------------------------------------------
// Application object
// ---------------------------------------------------------------------------------------

class CWinApp : public CCmdTarget
{
public:
    // Registers the object as the application of the module it is linked into (at most one
    // per module).
    explicit CWinApp(const wchar_t* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    const wchar_t* m_pszAppName = nullptr;

private:
    CString m_appName;
};

// The application object of the module this library is linked into, or NULL.
CWinApp* AfxGetApp();

// S_OK when the library holds no window of its own: no window object of the module is
// attached to a window that still exists (a dialog still open, for example); S_FALSE
// otherwise. The temporary objects of FromHandle do not count (they only wrap foreign
// windows); those whose window is gone are freed here.
HRESULT AfxDllCanUnloadNow();
