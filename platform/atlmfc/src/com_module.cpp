// The module classes, the interface-map lookup and the module's type-library registration.
#include "atlmfc/atlcom.h"

// The linker places this symbol at the base of the image this code is linked into, so its address
// is that module's HINSTANCE.
extern "C" IMAGE_DOS_HEADER __ImageBase;

CAtlBaseModule _AtlBaseModule;
CAtlModule* _pAtlModule = nullptr;
GUID CAtlModule::m_libid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

HINSTANCE CAtlBaseModule::GetModuleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

CString CAtlBaseModule::GetModulePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when it truncates. The buffer therefore
    // doubles from MAX_PATH until the name fits: 260, 520, and so on up to 16640, then 33280. A
    // buffer of 32768 or more that still truncates gives an empty string, as does a failure.
    for (;;) {
        DWORD n = ::GetModuleFileNameW(GetModuleInstance(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return CString();
        if (n < buffer.size()) return CString(buffer.data(), static_cast<int>(n));
        if (buffer.size() >= 32768) return CString();
        buffer.resize(buffer.size() * 2);
    }
}

CAtlModule::CAtlModule()
{
    // The most recently constructed module becomes the global that event dispatch and registration
    // use.
    _pAtlModule = this;
}

CAtlModule::~CAtlModule()
{
    // The latest registered clean-up runs first; a function may not register another.
    while (!m_termFuncs.empty()) {
        // Each entry is removed before it is called, and entries run latest first.
        std::pair<_ATL_TERMFUNC*, void*> f = m_termFuncs.back();
        m_termFuncs.pop_back();
        f.first(f.second);
    }
    m_pGIT.Release();
    // The global is cleared only if a later module has not replaced it.
    if (_pAtlModule == this) _pAtlModule = nullptr;
}

LONG CAtlModule::Lock()
{
    return CComGlobalsThreadModel::Increment(&m_nLockCnt);
}

LONG CAtlModule::Unlock()
{
    return CComGlobalsThreadModel::Decrement(&m_nLockCnt);
}

LONG CAtlModule::GetLockCount()
{
    // A compare-exchange with 0 and 0 writes only when the count is already 0, so it reads the
    // count atomically without changing it.
    return InterlockedCompareExchange(&m_nLockCnt, 0, 0);
}

HRESULT CAtlModule::GetGITPtr(IGlobalInterfaceTable** ppGIT)
{
    if (!ppGIT) return E_POINTER;
    *ppGIT = nullptr;
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    // The global interface table is created once, lazily, under the lock. CopyTo gives the caller
    // its own reference.
    if (!m_pGIT) {
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&m_pGIT));
        if (FAILED(hr)) return hr;
    }
    return m_pGIT.CopyTo(ppGIT);
}

HRESULT CAtlModule::AddTermFunc(_ATL_TERMFUNC* pFunc, void* data)
{
    if (!pFunc) return E_INVALIDARG;
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    try {
        m_termFuncs.emplace_back(pFunc, data);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Removes only the first entry that matches both function and data; a duplicate registration
// stays.
void CAtlModule::RemoveTermFunc(_ATL_TERMFUNC* pFunc, void* data)
{
    CComCritSecLock<CComCriticalSection> lock(m_csStaticDataInitAndTypeInfo);
    for (auto it = m_termFuncs.begin(); it != m_termFuncs.end(); ++it) {
        if (it->first == pFunc && it->second == data) {
            m_termFuncs.erase(it);
            return;
        }
    }
}

HRESULT CAtlModule::UpdateRegistryFromResourceS(UINT id, BOOL bRegister)
{
    CRegObject registrar;
    // The script sees the common replacements plus MODULE, which is this module's full path.
    HRESULT hr = AddCommonRGSReplacements(registrar);
    if (FAILED(hr)) return hr;
    CString path = CAtlBaseModule::GetModulePath();
    // An empty path with no error code set still reports a failure, as ERROR_INVALID_HANDLE.
    if (path.IsEmpty()) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE);
    hr = registrar.AddReplacement(L"MODULE", path);
    if (FAILED(hr)) return hr;
    HINSTANCE module = CAtlBaseModule::GetResourceInstance();
    return bRegister ? registrar.ResourceRegister(module, id) : registrar.ResourceUnregister(module, id);
}

HRESULT CComObjectRootBase::InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                   void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The map is read up to the entry with a null piid, so an empty map finds nothing.
    if (!pThis || !pEntries || !pEntries->piid) return E_NOINTERFACE;
    const _ATL_INTMAP_ENTRY* found = nullptr;
    // IUnknown always resolves to the first entry, so every request for it gives the same pointer.
    if (InlineIsEqualGUID(iid, IID_IUnknown)) {
        found = pEntries;
    } else {
        for (const _ATL_INTMAP_ENTRY* e = pEntries; e->piid; ++e) {
            if (InlineIsEqualGUID(*e->piid, iid)) {
                found = e;
                break;
            }
        }
    }
    if (!found) return E_NOINTERFACE;
    // dw is the byte offset of the interface inside the object, so dw 8 gives pThis + 8. The
    // reference is added before the pointer is handed out.
    IUnknown* p = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + found->dw);
    p->AddRef();
    *ppv = p;
    return S_OK;
}

namespace {

// Owns a TLIBATTR of a type library.
class TLibAttr
{
public:
    explicit TLibAttr(ITypeLib* lib) : m_lib(lib) {}
    ~TLibAttr()
    {
        if (m_attr) m_lib->ReleaseTLibAttr(m_attr);
    }
    TLibAttr(const TLibAttr&) = delete;
    TLibAttr& operator=(const TLibAttr&) = delete;
    HRESULT Get() { return m_lib->GetLibAttr(&m_attr); }
    const TLIBATTR* operator->() const { return m_attr; }

private:
    ITypeLib* m_lib;
    TLIBATTR* m_attr = nullptr;
};

HRESULT LoadModuleTypeLib(CString& path, CComPtr<ITypeLib>& lib)
{
    path = CAtlBaseModule::GetModulePath();
    if (path.IsEmpty()) return E_FAIL;
    // REGKIND_NONE loads the library without registering it, so registration is done explicitly
    // with the path.
    return LoadTypeLibEx(path, REGKIND_NONE, &lib);
}

}  // namespace

HRESULT RegisterTypeLibOfModule()
{
    CString path;
    CComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(path, lib);
    if (FAILED(hr)) return hr;
    CComBSTR fullPath(path);
    return RegisterTypeLib(lib, fullPath, nullptr);
}

HRESULT UnRegisterTypeLibOfModule()
{
    CString path;
    CComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(path, lib);
    if (FAILED(hr)) return hr;
    TLibAttr attr(lib);
    hr = attr.Get();
    if (FAILED(hr)) return hr;
    // Uses the library's own id, version, locale and platform, so the entries removed are the ones
    // the library itself describes.
    return UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
}
