// Type information loaded from registered type libraries, for IDispatchImpl and event sinks.
#include "atlmfc/atlcom.h"

CComTypeInfoHolder::~CComTypeInfoHolder()
{
    // A holder that goes before the module takes its clean-up function back with it.
    if (m_termRegistered && _pAtlModule) _pAtlModule->RemoveTermFunc(&CComTypeInfoHolder::Cleanup, this);
}

// Runs as a module termination function registered by GetTI; it drops the cached type information
// and clears the flag, so the destructor does not try to remove a function the module has already
// run.
void __stdcall CComTypeInfoHolder::Cleanup(void* data)
{
    CComTypeInfoHolder* holder = static_cast<CComTypeInfoHolder*>(data);
    holder->m_pInfo.Release();
    holder->m_termRegistered = false;
}

// Returns the cached ITypeInfo, loading it from the registered type library on first use or
// whenever the library id or version differs from what was loaded; the module's critical section
// serialises every caller.
HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo** ppInfo)
{
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    if (!_pAtlModule) return E_UNEXPECTED;
    CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
    const GUID libid = m_plibid ? *m_plibid : GUID_NULL;
    if (m_pInfo && InlineIsEqualGUID(libid, m_loadedLibid) && m_wMajor == m_loadedMajor &&
        m_wMinor == m_loadedMinor)
        return m_pInfo.CopyTo(ppInfo);

    m_pInfo.Release();
    // A null library id pointer became GUID_NULL above, so a holder without a library or interface
    // id reports the library as not registered; the old cache is already released by then.
    if (InlineIsEqualGUID(libid, GUID_NULL) || !m_pguid) return TYPE_E_LIBNOTREGISTERED;
    CComPtr<ITypeLib> lib;
    HRESULT hr = LoadRegTypeLib(libid, m_wMajor, m_wMinor, lcid, &lib);
    if (FAILED(hr)) return hr;
    CComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
    if (FAILED(hr)) return hr;
    // The termination function is registered once per holder, and before the new pointer is
    // cached, so a failed registration leaves nothing cached.
    if (!m_termRegistered) {
        hr = _pAtlModule->AddTermFunc(&CComTypeInfoHolder::Cleanup, this);
        if (FAILED(hr)) return hr;
        m_termRegistered = true;
    }
    m_pInfo = info;
    m_loadedLibid = libid;
    m_loadedMajor = m_wMajor;
    m_loadedMinor = m_wMinor;
    return m_pInfo.CopyTo(ppInfo);
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo)
{
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // Only index 0 exists: the holder stands for one type.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgdispid)
{
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(lcid, &info);
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info, rgszNames, cNames, rgdispid);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* p, DISPID dispidMember, REFIID /*riid*/, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                                   UINT* puArgErr)
{
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTI(lcid, &info);
    if (FAILED(hr)) return hr;
    return info->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
}
