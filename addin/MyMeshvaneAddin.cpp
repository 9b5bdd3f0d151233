#include "MyMeshvaneAddin.h"

#include <cstdlib>
#include <new>
#include <string>

#include "ExportCommand.h"
#include "ProductCaption.h"
#include "atlmfc/atlbase.h"

namespace {
// The host's event type library exists from its revision 14 on.
const long kFirstEventTypeLibRevision = 14;

// The leading base-10 number of a text, read the way strtol reads the text in the thread's
// ANSI code page; 0 when the text does not begin with a number.
long LeadingNumber(BSTR text)
{
    if (!text)
        return 0;
    int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return 0;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    return std::strtol(narrow.c_str(), nullptr, 10);
}

// Runs one command. No C++ exception may leave a COM method, so one that escapes the command
// is told to the user here and the host gets its answer as usual.
template <class Command>
void RunCommand(IHostApp* host, Command command)
{
    try {
        command();
    } catch (const std::bad_alloc&) {
        ShowWarning(host, L"Not enough memory to complete the command.");
    } catch (...) {
        ShowWarning(host, L"The command ended with an unexpected error.");
    }
}
}

CMyMeshvane::~CMyMeshvane()
{
    // A host that lets the add-in go without disconnecting still holds the sink in its
    // connection point; its next event would reach freed memory, or a DLL already unloaded.
    if (m_dwEventCookie != _IDispEvent::NotAdvised)
        UnadviseHostEvents();
    m_commandManager.Release();
    m_hostApp.Release();
}

STDMETHODIMP CMyMeshvane::ToolbarCallback0()
{
    return S_OK;
}

STDMETHODIMP CMyMeshvane::ToolbarEnable0(long* status)
{
    if (!status)
        return E_POINTER;
    *status = 1;
    return S_OK;
}

// Each command works with its own reference to the host, so a disconnect while one of its
// dialogs is open cannot pull the host away from under it. The host learns nothing of the
// outcome: the command tells the user itself.
STDMETHODIMP CMyMeshvane::CMeshvane_Export()
{
    CComPtr<IHostApp> host = GetHostApp();
    if (!host)
        return S_OK;
    RunCommand(host, [&] {
        BuildProductCaption(host);
        ExportActiveDocument(host, CString());
    });
    return S_OK;
}

STDMETHODIMP CMyMeshvane::CMeshvane_SaveAs(BSTR FileName)
{
    CComPtr<IHostApp> host = GetHostApp();
    if (!host)
        return S_OK;
    // The path ends at its first NUL, as Windows reads it: text hidden behind one must not pass
    // the extension check for a file that would be written under another name.
    RunCommand(host, [&] {
        BuildProductCaption(host);
        ExportActiveDocument(host, CString(FileName));
    });
    return S_OK;
}

STDMETHODIMP CMyMeshvane::CMeshvane_Help()
{
    CComPtr<IHostApp> host = GetHostApp();
    if (host)
        RunCommand(host, [&] { ShowHelpFile(host); });
    return S_OK;
}

STDMETHODIMP CMyMeshvane::CMeshvane_About()
{
    CComPtr<IHostApp> host = GetHostApp();
    if (host)
        RunCommand(host, [&] { ShowAboutBox(host); });
    return S_OK;
}

HRESULT __stdcall CMyMeshvane::OnHostEvent4() { return S_OK; }
HRESULT __stdcall CMyMeshvane::OnHostEvent5() { return S_OK; }
HRESULT __stdcall CMyMeshvane::OnHostEvent11() { return S_OK; }
HRESULT __stdcall CMyMeshvane::OnHostEvent12() { return S_OK; }

STDMETHODIMP CMyMeshvane::ConnectToHost(IDispatch* hostApp, long cookie, VARIANT_BOOL* connected)
{
    // No C++ exception may reach the host. A connect that fails halfway takes out again what
    // it had put in, so the host is left as it was before.
    try {
        return Connect(hostApp, cookie, connected);
    } catch (const std::bad_alloc&) {
        return AbandonConnect(connected, E_OUTOFMEMORY);
    } catch (...) {
        return AbandonConnect(connected, E_FAIL);
    }
}

HRESULT CMyMeshvane::AbandonConnect(VARIANT_BOOL* connected, HRESULT failure)
{
    RemoveHostUi();
    if (m_dwEventCookie != _IDispEvent::NotAdvised)
        UnadviseHostEvents();
    m_commandManager.Release();
    m_hostApp.Release();
    if (connected)
        *connected = VARIANT_FALSE;
    return failure;
}

HRESULT CMyMeshvane::Connect(IDispatch* hostApp, long cookie, VARIANT_BOOL* connected)
{
    m_commandManager.Release();
    m_hostApp.Release();
    if (hostApp)
        hostApp->QueryInterface(IID_IHostApp, reinterpret_cast<void**>(&m_hostApp));
    m_addinCookie = cookie;
    if (!m_hostApp) {
        // Not a host application: nothing to connect to.
        if (connected)
            *connected = VARIANT_FALSE;
        return E_NOINTERFACE;
    }

    m_hostApp->ObtainCommandManager(cookie, &m_commandManager);

    // The host knows the add-in by its module instance, narrowed to the 32 bits it keeps.
    long moduleInstance = static_cast<long>(reinterpret_cast<LONG_PTR>(CAtlBaseModule::GetModuleInstance()));
    VARIANT_BOOL registered = VARIANT_FALSE;
    m_hostApp->RegisterCallbackObject(moduleInstance, static_cast<IMyMeshvane*>(this), cookie, &registered);

    CComBSTR revision;
    m_hostApp->GetRevisionText(&revision);
    m_hostMajorRevision = LeadingNumber(revision);
    m_hostMinorRevision = 0;

    AddHostUi();
    AdviseHostEvents();

    if (connected)
        *connected = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CMyMeshvane::DisconnectFromHost(VARIANT_BOOL* disconnected)
{
    RemoveHostUi();
    VARIANT_BOOL unadvised = UnadviseHostEvents();
    if (disconnected)
        *disconnected = unadvised;
    m_commandManager.Release();
    m_hostApp.Release();
    return E_NOTIMPL;
}

int CMyMeshvane::HostEventTypeLibMajor() const
{
    return m_hostMajorRevision >= kFirstEventTypeLibRevision ? static_cast<int>(m_hostMajorRevision) : 0;
}

VARIANT_BOOL CMyMeshvane::AdviseHostEvents()
{
    WORD major = static_cast<WORD>(HostEventTypeLibMajor());
    m_libid = LIBID_SldWorks;
    m_wMinorVerNum = 0;
    m_wMajorVerNum = major;
    {
        // The shared type information is loaded under the module's lock; its version changes there too.
        CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
        CMyMeshvaneHostEvents::_tih.m_wMajor = major;
    }

    HRESULT hr = m_hostApp ? DispEventAdvise(m_hostApp, &DIID_IHostAppEvents) : E_POINTER;
    return hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CMyMeshvane::UnadviseHostEvents()
{
    HRESULT hr = m_hostApp ? DispEventUnadvise(m_hostApp, &DIID_IHostAppEvents) : E_POINTER;
    m_dwEventCookie = _IDispEvent::NotAdvised;
    {
        CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
        CMyMeshvaneHostEvents::_tih.m_plibid = &GUID_NULL;
    }
    return hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
}
