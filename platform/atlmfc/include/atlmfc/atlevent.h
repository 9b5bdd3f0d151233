// Dispatch event sinks of the class library: IDispEventImpl and the sink map.
#pragma once

#include <cstring>

#include "atlmfc/atlcom.h"

// Parameter descriptions of an event; this library never carries them (the sink reads the
// event's description from the registered type library), so sink entries hold NULL.
struct _ATL_FUNC_INFO;

// The same member function pointer under the generic handler type of the sink map (its
// bytes unchanged; the sink reads the handler's real parameters from the type library).
template <class To, class From>
To _AtlHandlerCast(From from)
{
    static_assert(sizeof(To) == sizeof(From), "member function pointers of one size");
    To to;
    std::memcpy(&to, &from, sizeof(to));
    return to;
}

template <class T>
struct _ATL_EVENT_ENTRY
{
    UINT nControlID;
    const IID* piid;
    DISPID dispid;
    void (__stdcall T::*pfn)();
    _ATL_FUNC_INFO* pInfo;
};

// Sink map of class T. Handlers are members of T declared
//     HRESULT __stdcall OnSomething(<the event's parameters, or none>);
// named without the class:
//   BEGIN_SINK_MAP(CMyClass)
//       SINK_ENTRY_EX(0, DIID_IEvents, 4, OnSomething)
//   END_SINK_MAP()
#define BEGIN_SINK_MAP(_class)                                             \
    typedef _class _atl_event_classtype;                                   \
    static const _ATL_EVENT_ENTRY<_class>* _GetSinkMap()                   \
    {                                                                      \
        static const _ATL_EVENT_ENTRY<_class> _sinkmap[] = {
#define SINK_ENTRY_EX(id, iid, dispid, fn)                                                           \
    { id, &iid, dispid,                                                                              \
      _AtlHandlerCast<void (__stdcall _atl_event_classtype::*)()>(&_atl_event_classtype::fn), nullptr },
#define END_SINK_MAP()                          \
    { 0, nullptr, 0, nullptr, nullptr } };      \
        return _sinkmap;                        \
    }

// The sink's own IDispatch. Its vtable has the layout of IDispatch, under names of its own
// so that the owner's IUnknown and IDispatch members do not override it: the sink is not
// reachable through the owner's QueryInterface, and its AddRef/Release do not count (the
// sink lives as long as its owner).
class _IDispEvent
{
public:
    static const DWORD NotAdvised = 0xFEFEFEFE;

    GUID m_libid = GUID_NULL;       // type library describing the event interface
    IID m_iid = IID_NULL;           // the event interface
    unsigned short m_wMajorVerNum = 0;
    unsigned short m_wMinorVerNum = 0;
    DWORD m_dwEventCookie = NotAdvised;  // 0xFEFEFEFE: not advised

    virtual HRESULT STDMETHODCALLTYPE _LocDEQueryInterface(REFIID riid, void** ppv);
    virtual ULONG STDMETHODCALLTYPE _LocDEAddRef();
    virtual ULONG STDMETHODCALLTYPE _LocDERelease();
    virtual HRESULT STDMETHODCALLTYPE _LocDEGetTypeInfoCount(UINT* pctinfo);
    virtual HRESULT STDMETHODCALLTYPE _LocDEGetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    virtual HRESULT STDMETHODCALLTYPE _LocDEGetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                          LCID lcid, DISPID* rgdispid);
    virtual HRESULT STDMETHODCALLTYPE _LocDEInvoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                                                   DISPPARAMS* pdispparams, VARIANT* pvarResult,
                                                   EXCEPINFO* pexcepinfo, UINT* puArgErr) = 0;

    // The sink as an IDispatch (no reference added: the owner keeps it alive).
    IDispatch* GetSinkDispatch() { return reinterpret_cast<IDispatch*>(this); }

    // Advises the sink on source's connection point for *piid and keeps the cookie.
    // E_FAIL when already advised (the existing advise stays).
    HRESULT DispEventAdvise(IUnknown* pUnk, const IID* piid);
    HRESULT DispEventAdvise(IUnknown* pUnk) { return DispEventAdvise(pUnk, &m_iid); }
    // Unadvises with the kept cookie; the cookie is reset to 0xFEFEFEFE whatever the source
    // answered. CONNECT_E_NOCONNECTION when the sink is not advised.
    HRESULT DispEventUnadvise(IUnknown* pUnk, const IID* piid);
    HRESULT DispEventUnadvise(IUnknown* pUnk) { return DispEventUnadvise(pUnk, &m_iid); }

protected:
    _IDispEvent() = default;
    ~_IDispEvent() = default;
    _IDispEvent(const _IDispEvent&) = delete;
    _IDispEvent& operator=(const _IDispEvent&) = delete;

    // Reads the event's description through tih (which takes this sink's library id and
    // version when it names none), converts the arguments to the described types and calls
    // the handler: member function pointer `pmf` (its bytes) applied to `object`.
    // No description: S_OK without a call.
    HRESULT InvokeHandler(CComTypeInfoHolder& tih, void* object, const void* pmf, size_t pmfSize,
                          DISPID dispid, LCID lcid, DISPPARAMS* pdispparams, VARIANT* pvarResult,
                          UINT* puArgErr);
    // Makes tih forget this sink's library id (the sink is going away).
    void DetachHolder(CComTypeInfoHolder& tih);
};

// An event sink of class T for event interface *pdiid, described by type library *plibid at
// version wMajor.wMinor (found through the registry). Control id nID selects T's sink map
// entries.
template <UINT nID, class T, const IID* pdiid, const GUID* plibid, WORD wMajor, WORD wMinor>
class IDispEventImpl : public _IDispEvent
{
public:
    IDispEventImpl()
    {
        m_libid = *plibid;
        m_iid = *pdiid;
        m_wMajorVerNum = wMajor;
        m_wMinorVerNum = wMinor;
    }
    ~IDispEventImpl() { DetachHolder(_tih); }

    HRESULT STDMETHODCALLTYPE _LocDEInvoke(DISPID dispidMember, REFIID /*riid*/, LCID lcid, WORD /*wFlags*/,
                                           DISPPARAMS* pdispparams, VARIANT* pvarResult,
                                           EXCEPINFO* /*pexcepinfo*/, UINT* puArgErr) override
    {
        for (const _ATL_EVENT_ENTRY<T>* e = T::_GetSinkMap(); e->piid; ++e) {
            if (e->nControlID != nID || e->dispid != dispidMember || !InlineIsEqualGUID(*e->piid, m_iid))
                continue;
            return InvokeHandler(_tih, static_cast<T*>(this), &e->pfn, sizeof(e->pfn), dispidMember, lcid,
                                 pdispparams, pvarResult, puArgErr);
        }
        return S_OK;  // no handler for this event
    }

    // The shared type-information holder of this sink class: at load the template's library
    // id and version; a library id of GUID_NULL makes the next event take the sink's own.
    static CComTypeInfoHolder _tih;
};

template <UINT nID, class T, const IID* pdiid, const GUID* plibid, WORD wMajor, WORD wMinor>
CComTypeInfoHolder IDispEventImpl<nID, T, pdiid, plibid, wMajor, wMinor>::_tih(pdiid, plibid, wMajor, wMinor);
