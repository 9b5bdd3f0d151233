// COM objects of the class library: object roots and interface maps, CComObject, the
// standard cached class factory, CComCoClass and IDispatchImpl.
#pragma once

#include <new>

#include "atlmfc/atlbase.h"

// ---------------------------------------------------------------------------------------
// Interface maps

struct _ATL_INTMAP_ENTRY
{
    const IID* piid;  // NULL ends the map
    DWORD_PTR dw;     // offset of the interface's base within the class
};

// Offset of base class `base` within class `derived`.
#define offsetofclass(base, derived) \
    (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

// Interface map of a class; IUnknown is answered through the first entry:
//   BEGIN_COM_MAP(CMyClass)
//       COM_INTERFACE_ENTRY(IMyInterface)             // __uuidof(IMyInterface)
//       COM_INTERFACE_ENTRY2(IDispatch, IMyInterface) // IDispatch through IMyInterface's base
//       COM_INTERFACE_ENTRY_IID(IID_IOther, IOther)   // an explicit interface id
//   END_COM_MAP()
#define BEGIN_COM_MAP(x)                                                                  \
public:                                                                                   \
    typedef x _ComMapClass;                                                               \
    IUnknown* _GetRawUnknown()                                                            \
    {                                                                                     \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(this) + _GetEntries()->dw); \
    }                                                                                     \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)                               \
    {                                                                                     \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppv);               \
    }                                                                                     \
    static const _ATL_INTMAP_ENTRY* _GetEntries()                                         \
    {                                                                                     \
        static const _ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY(x) { &__uuidof(x), offsetofclass(x, _ComMapClass) },
#define COM_INTERFACE_ENTRY_IID(iid, x) { &iid, offsetofclass(x, _ComMapClass) },
#define COM_INTERFACE_ENTRY2(x, x2)                                                        \
    { &__uuidof(x),                                                                        \
      reinterpret_cast<DWORD_PTR>(static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8 },
#define END_COM_MAP()         \
    { nullptr, 0 } };         \
        return _entries;      \
    }

// ---------------------------------------------------------------------------------------
// Object roots

class CComObjectRootBase
{
public:
    // The reference count.
    LONG m_dwRef = 0;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Start-up (true) and shut-down (false) call of the class, from the module.
    static void __stdcall ObjectMain(bool /*bStarting*/) {}

    // Finds iid in the map: IUnknown gives the first entry. Adds a reference on success.
    static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                          void** ppv);
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase
{
public:
    typedef ThreadModel _ThreadModel;

    LONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    LONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
};

// ---------------------------------------------------------------------------------------
// Object classes

// A live object of class Base. It locks the module from construction to destruction.
template <class Base>
class CComObject : public Base
{
public:
    typedef Base _BaseClass;

    CComObject()
    {
        if (_pAtlModule) _pAtlModule->Lock();
    }
    virtual ~CComObject()
    {
        this->m_dwRef = -(LONG_MAX / 2);  // a reference taken during FinalRelease cannot delete again
        this->FinalRelease();
        if (_pAtlModule) _pAtlModule->Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(this->InternalAddRef()); }
    STDMETHOD_(ULONG, Release)() override
    {
        LONG l = this->InternalRelease();
        if (l == 0) delete this;
        return static_cast<ULONG>(l);
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }

    // A new object with reference count 0 (the caller adds the first reference), after its
    // FinalConstruct succeeded. E_OUTOFMEMORY when it cannot be allocated.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp)
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        CComObject<Base>* p = new (std::nothrow) CComObject<Base>();
        if (!p) return E_OUTOFMEMORY;
        HRESULT hr = p->FinalConstruct();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// An object kept by a cache (the object map's class factories): the cache's own reference
// does not lock the module, every other holder's does (one module lock while count > 1).
template <class Base>
class CComObjectCached : public Base
{
public:
    typedef Base _BaseClass;

    virtual ~CComObjectCached() { this->FinalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override
    {
        LONG l = this->InternalAddRef();
        if (l == 2 && _pAtlModule) _pAtlModule->Lock();
        return static_cast<ULONG>(l);
    }
    STDMETHOD_(ULONG, Release)() override
    {
        LONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1 && _pAtlModule)
            _pAtlModule->Unlock();
        return static_cast<ULONG>(l);
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
};

// Builds a T (a CComObject<...>) for a class that cannot be aggregated: any outer object is
// refused with CLASS_E_NOAGGREGATION. The new object answers riid with count 1, or is
// destroyed again when it cannot.
template <class T>
class CComCreatorNoAgg
{
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (pv) return CLASS_E_NOAGGREGATION;
        T* raw = nullptr;
        HRESULT hr = T::CreateInstance(&raw);
        if (FAILED(hr)) return hr;
        CComPtr<T> hold(raw);  // count 1 while the interface is asked for; 0 destroys it
        return hold->QueryInterface(riid, ppv);
    }
};

// The standard class factory. Its reference count is atomic.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel>
{
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    virtual ~CComClassFactory() = default;

    // An outer object with any interface other than IUnknown: CLASS_E_NOAGGREGATION; the
    // class's own creation decides the rest.
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter && !InlineIsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    // TRUE locks the module once, FALSE unlocks it once.
    STDMETHOD(LockServer)(BOOL fLock) override
    {
        if (!_pAtlModule) return E_UNEXPECTED;
        if (fLock)
            _pAtlModule->Lock();
        else
            _pAtlModule->Unlock();
        return S_OK;
    }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// Builds the cached class factory of a class (the object map's factory function).
class CComClassFactoryCreator
{
public:
    static HRESULT WINAPI CreateInstance(_ATL_CREATORFUNC* pfnCreateInstance, REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        CComObjectCached<CComClassFactory>* raw = new (std::nothrow) CComObjectCached<CComClassFactory>();
        if (!raw) return E_OUTOFMEMORY;
        raw->m_pfnCreateInstance = pfnCreateInstance;
        CComPtr<CComObjectCached<CComClassFactory>> hold(raw);
        return hold->QueryInterface(riid, ppv);
    }
};

// Class identity and creation of a creatable class. Objects are not aggregatable.
template <class T, const CLSID* pclsid>
class CComCoClass
{
public:
    typedef CComCreatorNoAgg<CComObject<T>> _CreatorClass;
    typedef CComClassFactoryCreator _ClassFactoryCreatorClass;

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
};

// Restates in a class that it cannot be aggregated (the only kind the library builds).
#define DECLARE_NOT_AGGREGATABLE(x) \
public:                             \
    typedef CComCreatorNoAgg<CComObject<x>> _CreatorClass;

// UpdateRegistry(bRegister) runs REGISTRY resource `id` through the registrar with the
// module's replacements ("MODULE", "APPID").
#define DECLARE_REGISTRY_RESOURCEID(id)                                             \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                            \
    {                                                                               \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResourceS(id, bRegister) \
                           : E_UNEXPECTED;                                          \
    }

// ---------------------------------------------------------------------------------------
// Type information

// Type information of one interface, loaded from the REGISTERED type library on first use
// and cached; the load runs under the module's critical section, and the cached ITypeInfo is
// released by a clean-up function registered with the module. The library id and version
// may be changed by the owner; a change makes the next request load again.
class CComTypeInfoHolder
{
public:
    const GUID* m_pguid;   // the interface described
    const GUID* m_plibid;  // the type library (GUID_NULL: none)
    WORD m_wMajor;
    WORD m_wMinor;
    CComPtr<ITypeInfo> m_pInfo;

    constexpr CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
        : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor)
    {
    }
    ~CComTypeInfoHolder();
    CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
    CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

    // A new reference to the type information (loaded if needed).
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo);

    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid);
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

    static void __stdcall Cleanup(void* data);

private:
    GUID m_loadedLibid{};
    WORD m_loadedMajor = 0;
    WORD m_loadedMinor = 0;
    bool m_termRegistered = false;
};

// IDispatch of a dual interface, served from its description in the registered type
// library plibid at version wMajor.wMinor.
template <class T, const IID* piid, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public T
{
public:
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override
    {
        return _tih.Invoke(static_cast<IDispatch*>(static_cast<T*>(this)), dispidMember, riid, lcid, wFlags,
                           pdispparams, pvarResult, pexcepinfo, puArgErr);
    }

    static CComTypeInfoHolder _tih;
};

template <class T, const IID* piid, const GUID* plibid, WORD wMajor, WORD wMinor>
CComTypeInfoHolder IDispatchImpl<T, piid, plibid, wMajor, wMinor>::_tih(piid, plibid, wMajor, wMinor);
