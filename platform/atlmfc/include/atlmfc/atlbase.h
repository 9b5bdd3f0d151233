// COM server basics of the class library: thread models, critical sections, the module
// classes and the object map.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <objidl.h>

#include <utility>
#include <vector>

#include "atlmfc/atlreg.h"
#include "atlmfc/comptr.h"
#include "atlmfc/cstring.h"

// ---------------------------------------------------------------------------------------
// Critical sections and thread models

// A critical section that the owner initialises and deletes explicitly.
class CComCriticalSection
{
public:
    CRITICAL_SECTION m_sec;

    CComCriticalSection() { ZeroMemory(&m_sec, sizeof(m_sec)); }
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;

    HRESULT Init()
    {
        InitializeCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Term()
    {
        DeleteCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Lock()
    {
        EnterCriticalSection(&m_sec);
        return S_OK;
    }
    HRESULT Unlock()
    {
        LeaveCriticalSection(&m_sec);
        return S_OK;
    }
};

// A critical section initialised by its constructor and deleted by its destructor.
class CComAutoCriticalSection : public CComCriticalSection
{
public:
    CComAutoCriticalSection() { Init(); }
    ~CComAutoCriticalSection() { Term(); }
};

// A critical section that does nothing, for single-threaded objects.
class CComFakeCriticalSection
{
public:
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
};

// Holds the lock of a critical section from construction to destruction.
template <class TLock>
class CComCritSecLock
{
public:
    explicit CComCritSecLock(TLock& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CComCritSecLock() { m_cs.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    TLock& m_cs;
};

// Plain increments and decrements, for objects used on one thread only.
class CComSingleThreadModel
{
public:
    static LONG Increment(LONG* p) { return ++(*p); }
    static LONG Decrement(LONG* p) { return --(*p); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

// Atomic increments and decrements, for objects shared between threads.
class CComMultiThreadModel
{
public:
    static LONG Increment(LONG* p) { return InterlockedIncrement(p); }
    static LONG Decrement(LONG* p) { return InterlockedDecrement(p); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModel ThreadModelNoCS;
};

typedef CComMultiThreadModel CComGlobalsThreadModel;

// ---------------------------------------------------------------------------------------
// The module that holds the code of the class library: the DLL (or program) it is linked into.

class CAtlBaseModule
{
public:
    // The instance handle of the module this code is linked into.
    static HINSTANCE GetModuleInstance();
    // Where resources (registry scripts, type library) are loaded from: the same module.
    static HINSTANCE GetResourceInstance() { return GetModuleInstance(); }
    // The full path of that module's file; empty when the system cannot give it.
    static CString GetModulePath();
};

extern CAtlBaseModule _AtlBaseModule;

// ---------------------------------------------------------------------------------------
// Module classes

typedef void(__stdcall _ATL_TERMFUNC)(void* data);

// The process's COM module: lock count, type-library id, clean-up functions, global
// interface table. Exactly one instance lives at a time; it registers itself as _pAtlModule.
class CAtlModule
{
public:
    // The type-library id of the module; set by the derived module's InitLibId.
    static GUID m_libid;

    // Changed only by atomic increments and decrements.
    LONG m_nLockCnt = 0;
    // Guards one-time loading of type information and other static data of the module.
    CComAutoCriticalSection m_csStaticDataInitAndTypeInfo;

    CAtlModule();
    // Runs the clean-up functions (the latest registered first), releases the global
    // interface table if one was made; the critical section is freed after that.
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Add one to / subtract one from the lock count and return the new count.
    virtual LONG Lock();
    virtual LONG Unlock();
    virtual LONG GetLockCount();
    // The process's global interface table, made on the first request. *ppGIT receives a
    // new reference (the caller releases it, e.g. by holding it in a CComPtr).
    virtual HRESULT GetGITPtr(IGlobalInterfaceTable** ppGIT);
    // The replacements every registry script of this module gets.
    virtual HRESULT AddCommonRGSReplacements(CRegObject& registrar) = 0;

    // Registers a function to run when the module is destroyed.
    HRESULT AddTermFunc(_ATL_TERMFUNC* pFunc, void* data);
    // Forgets a function registered with AddTermFunc (its owner is going away first).
    void RemoveTermFunc(_ATL_TERMFUNC* pFunc, void* data);

    // Runs the REGISTRY resource `id` of this module through the registrar, with the
    // module's common replacements and "MODULE" = the module file's full path.
    HRESULT UpdateRegistryFromResourceS(UINT id, BOOL bRegister);

private:
    std::vector<std::pair<_ATL_TERMFUNC*, void*>> m_termFuncs;
    CComPtr<IGlobalInterfaceTable> m_pGIT;
};

// The one module of the process, or NULL when none exists.
extern CAtlModule* _pAtlModule;

// Put DECLARE_LIBID(libid) in the module class to store its type-library id at construction.
#define DECLARE_LIBID(libid) \
    static void InitLibId() { CAtlModule::m_libid = libid; }

template <class T>
class CAtlModuleT : public CAtlModule
{
public:
    CAtlModuleT() { T::InitLibId(); }

    static void InitLibId() {}

    // The module names no application id of its own: "APPID" is replaced by the empty text.
    HRESULT AddCommonRGSReplacements(CRegObject& registrar) override
    {
        return registrar.AddReplacement(L"APPID", L"");
    }

    static HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister)
    {
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResourceS(id, bRegister) : E_UNEXPECTED;
    }
};

// ---------------------------------------------------------------------------------------
// Object map

// Builds an object: (outer object, interface id, out pointer).
typedef HRESULT(__stdcall _ATL_CREATORFUNC)(void* pv, REFIID riid, void** ppv);
// Builds a class factory that builds objects with the given creator.
typedef HRESULT(__stdcall _ATL_FACTORYFUNC)(_ATL_CREATORFUNC* pfnCreateInstance, REFIID riid, void** ppv);

struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid;
    HRESULT(__stdcall* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_FACTORYFUNC* pfnGetClassObject;
    _ATL_CREATORFUNC* pfnCreateInstance;
    void(__stdcall* pfnObjectMain)(bool bStarting);
    // The class factory, made on the first request and kept until the module goes.
    CComPtr<IUnknown> pCF;
};

// An explicit object map, in registration order:
//   BEGIN_OBJECT_MAP(ObjectMap)
//       OBJECT_ENTRY(CLSID_A, CA)
//       OBJECT_ENTRY(CLSID_B, CB)
//   END_OBJECT_MAP()
// The table is constant-initialised, so the module may be defined before or after it.
// The module class names it with DECLARE_OBJECT_MAP(ObjectMap).
#define BEGIN_OBJECT_MAP(x) _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                              \
    { &clsid, &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,     \
      &class ::_CreatorClass::CreateInstance, &class ::ObjectMain, {} },
#define END_OBJECT_MAP() { nullptr, nullptr, nullptr, nullptr, nullptr, {} } };

#define DECLARE_OBJECT_MAP(x)                                            \
    static _ATL_OBJMAP_ENTRY* GetObjectMap()                             \
    {                                                                    \
        extern _ATL_OBJMAP_ENTRY x[];                                    \
        return x;                                                        \
    }

// Loads the type library of this module's file and registers it for that path, with no
// help directory.
HRESULT RegisterTypeLibOfModule();
// Unregisters the type library of this module's file under the id, version, locale and
// system kind the library itself states.
HRESULT UnRegisterTypeLibOfModule();

// The module of an in-process server. T names its object map with DECLARE_OBJECT_MAP.
template <class T>
class CAtlDllModuleT : public CAtlModuleT<T>
{
public:
    CAtlDllModuleT()
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
            if (e->pfnObjectMain) e->pfnObjectMain(true);
    }
    ~CAtlDllModuleT() override
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e) {
            e->pCF.Release();
            if (e->pfnObjectMain) e->pfnObjectMain(false);
        }
    }

    // S_OK when nothing holds the module (no object, factory reference or server lock).
    HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }

    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
    {
        return GetClassObject(rclsid, riid, ppv);
    }
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return RegisterServer(bRegTypeLib); }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) { return UnregisterServer(bUnRegTypeLib); }

    // The requested interface of the class's factory; the factory is made on the first
    // request and kept in the map entry. CLASS_E_CLASSNOTAVAILABLE for a class not in the map.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e) {
            if (!InlineIsEqualGUID(*e->pclsid, rclsid)) continue;
            CComPtr<IUnknown> factory;
            {
                CComCritSecLock<CComCriticalSection> lock(this->m_csStaticDataInitAndTypeInfo);
                if (!e->pCF) {
                    HRESULT hr = e->pfnGetClassObject(e->pfnCreateInstance, IID_IUnknown,
                                                      reinterpret_cast<void**>(&e->pCF));
                    if (FAILED(hr)) return hr;
                }
                factory = e->pCF;
            }
            return factory->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // Each class's script in map order (the first failure is returned at once), then the
    // type library of the module's file.
    HRESULT RegisterServer(BOOL bRegTypeLib = TRUE)
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e) {
            HRESULT hr = e->pfnUpdateRegistry(TRUE);
            if (FAILED(hr)) return hr;
        }
        return bRegTypeLib ? RegisterTypeLibOfModule() : S_OK;
    }
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = TRUE)
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e) {
            HRESULT hr = e->pfnUpdateRegistry(FALSE);
            if (FAILED(hr)) return hr;
        }
        return bUnRegTypeLib ? UnRegisterTypeLibOfModule() : S_OK;
    }
};

