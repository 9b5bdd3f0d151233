// Dispatch event sinks: the sink's own IDispatch, advise and unadvise, and the call of a
// handler from the event's description in the registered type library.
#include "atlmfc/atlevent.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <cstring>
#include <vector>

// GetSinkDispatch() is handed out for IUnknown, IDispatch and the event interface m_iid alike, so
// all three identities give one pointer. No AddRef is made, which matches the fixed counts below.
// For any other interface *ppv stays null.
HRESULT STDMETHODCALLTYPE _IDispEvent::_LocDEQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (InlineIsEqualGUID(riid, IID_IUnknown) || InlineIsEqualGUID(riid, IID_IDispatch) ||
        InlineIsEqualGUID(riid, m_iid)) {
        *ppv = GetSinkDispatch();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Returns a constant 1. The sink keeps no reference count, so COM references never end its life;
// the object that contains it decides when it goes.
ULONG STDMETHODCALLTYPE _IDispEvent::_LocDEAddRef()
{
    return 1;
}

// Like AddRef this returns a constant, so releasing never destroys the sink.
ULONG STDMETHODCALLTYPE _IDispEvent::_LocDERelease()
{
    return 1;
}

// Reports zero type descriptions, consistent with GetTypeInfo and GetIDsOfNames returning
// E_NOTIMPL. Callers reach handlers by DISPID only.
HRESULT STDMETHODCALLTYPE _IDispEvent::_LocDEGetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE _IDispEvent::_LocDEGetTypeInfo(UINT, LCID, ITypeInfo** pptinfo)
{
    if (pptinfo) *pptinfo = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE _IDispEvent::_LocDEGetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

namespace {

// Gets the source's connection-point container and asks it for the point of *piid. A source
// without a container fails with its QueryInterface result.
HRESULT FindConnectionPoint(IUnknown* source, const IID* piid, CComPtr<IConnectionPoint>& point)
{
    if (!source || !piid) return E_POINTER;
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    return container->FindConnectionPoint(*piid, &point);
}

}  // namespace

HRESULT _IDispEvent::DispEventAdvise(IUnknown* pUnk, const IID* piid)
{
    // One connection per sink: a second advise while a cookie is held fails and leaves the first
    // connection untouched.
    if (m_dwEventCookie != NotAdvised) return E_FAIL;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindConnectionPoint(pUnk, piid, point);
    if (FAILED(hr)) return hr;
    DWORD cookie = NotAdvised;
    // The sink's dispatch pointer is offered as its IUnknown. The cookie is stored only when
    // Advise succeeds, so a failure leaves the sink unadvised.
    hr = point->Advise(reinterpret_cast<IUnknown*>(GetSinkDispatch()), &cookie);
    if (SUCCEEDED(hr)) m_dwEventCookie = cookie;
    return hr;
}

HRESULT _IDispEvent::DispEventUnadvise(IUnknown* pUnk, const IID* piid)
{
    // Without a stored cookie there is nothing to undo.
    if (m_dwEventCookie == NotAdvised) return CONNECT_E_NOCONNECTION;
    DWORD cookie = m_dwEventCookie;
    // The cookie is cleared before the lookup, so the sink counts as unadvised whatever happens
    // below, and a later DispEventAdvise is accepted.
    m_dwEventCookie = NotAdvised;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindConnectionPoint(pUnk, piid, point);
    if (FAILED(hr)) return hr;
    return point->Unadvise(cookie);
}

// A holder that InvokeHandler pointed at this sink's m_libid is pointed back at GUID_NULL, so it
// no longer refers to this object's member. A holder naming another library is left alone.
void _IDispEvent::DetachHolder(CComTypeInfoHolder& tih)
{
    if (!_pAtlModule) {
        if (tih.m_plibid == &m_libid) tih.m_plibid = &GUID_NULL;
        return;
    }
    // This is the same lock InvokeHandler takes while it sets and reads the holder's library id.
    CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
    if (tih.m_plibid == &m_libid) tih.m_plibid = &GUID_NULL;
}

namespace {

// Owns the TYPEATTR of a type description.
class TypeAttr
{
public:
    // The ITypeInfo pointer is not referenced, so it must outlive this object. Get is called once,
    // and the destructor releases what it filled.
    explicit TypeAttr(ITypeInfo* info) : m_info(info) {}
    ~TypeAttr()
    {
        if (m_attr) m_info->ReleaseTypeAttr(m_attr);
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    HRESULT Get() { return m_info->GetTypeAttr(&m_attr); }
    const TYPEATTR* operator->() const { return m_attr; }

private:
    ITypeInfo* m_info;
    TYPEATTR* m_attr = nullptr;
};

// Owns a FUNCDESC of a type description.
class FuncDesc
{
public:
    explicit FuncDesc(ITypeInfo* info) : m_info(info) {}
    ~FuncDesc() { Reset(); }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    // Releases any held description before fetching the next, so a search loop holds at most one
    // FUNCDESC at a time.
    HRESULT Get(UINT index)
    {
        Reset();
        return m_info->GetFuncDesc(index, &m_desc);
    }
    void Reset()
    {
        if (m_desc) m_info->ReleaseFuncDesc(m_desc);
        m_desc = nullptr;
    }
    const FUNCDESC* operator->() const { return m_desc; }
    explicit operator bool() const { return m_desc != nullptr; }

private:
    ITypeInfo* m_info;
    FUNCDESC* m_desc = nullptr;
};

// Variants cleared when they go.
class VariantList
{
public:
    // The vector is sized once and never grows, so references and pointers into it stay valid.
    // Every item starts as VT_EMPTY, so clearing an untouched slot is harmless.
    explicit VariantList(size_t n) : m_items(n)
    {
        for (VARIANT& v : m_items) VariantInit(&v);
    }
    ~VariantList()
    {
        for (VARIANT& v : m_items) VariantClear(&v);
    }
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;
    VARIANT& operator[](size_t i) { return m_items[i]; }

private:
    std::vector<VARIANT> m_items;
};

// ResolveType returns this marker for a type that no handler call can carry.
const VARTYPE UnsupportedType = VT_ILLEGAL;

// The variant type in which a parameter of type `desc` travels to a handler.
VARTYPE ResolveType(ITypeInfo* info, const TYPEDESC& desc, int depth);

// The variant type of user-defined type `ref`: enumerations travel as VT_I4, aliases as their
// type, interfaces as VT_UNKNOWN or VT_DISPATCH.
VARTYPE ResolveUserDefined(ITypeInfo* info, HREFTYPE ref, int depth)
{
    CComPtr<ITypeInfo> refInfo;
    // Any failure to reach the referenced description makes the type unsupported rather than an
    // error.
    if (FAILED(info->GetRefTypeInfo(ref, &refInfo))) return UnsupportedType;
    TypeAttr attr(refInfo);
    if (FAILED(attr.Get())) return UnsupportedType;
    switch (attr->typekind) {
    case TKIND_ENUM:
        return VT_I4;
    case TKIND_ALIAS:
        // An alias resolves to its target through ResolveType; for example, an alias of long gives
        // VT_I4.
        return ResolveType(refInfo, attr->tdescAlias, depth + 1);
    case TKIND_DISPATCH:
        return VT_DISPATCH;
    case TKIND_INTERFACE:
    case TKIND_COCLASS:
        return VT_UNKNOWN;
    default:
        return UnsupportedType;
    }
}

VARTYPE ResolveType(ITypeInfo* info, const TYPEDESC& desc, int depth)
{
    // Recursion through pointers, aliases and array elements stops past depth 8, so a cyclic or
    // very deep description yields UnsupportedType instead of recursing without end.
    if (depth > 8) return UnsupportedType;
    switch (desc.vt) {
    case VT_PTR: {
        const TYPEDESC& target = *desc.lptdesc;
        // A pointer to an enumeration gives VT_BYREF | VT_I4, while a pointer to a dispatch
        // interface gives plain VT_DISPATCH.
        if (target.vt == VT_USERDEFINED) {
            VARTYPE vt = ResolveUserDefined(info, target.hreftype, depth + 1);
            // A pointer to an interface is the interface itself.
            if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return vt;
            return vt == UnsupportedType ? vt : static_cast<VARTYPE>(VT_BYREF | vt);
        }
        VARTYPE vt = ResolveType(info, target, depth + 1);
        // Only one level of indirection is allowed. For long** the inner pointer already gives
        // VT_BYREF | VT_I4, so the outer one is rejected.
        if (vt == UnsupportedType || (vt & VT_BYREF)) return UnsupportedType;
        return static_cast<VARTYPE>(VT_BYREF | vt);
    }
    case VT_USERDEFINED:
        return ResolveUserDefined(info, desc.hreftype, depth + 1);
    case VT_SAFEARRAY: {
        VARTYPE vt = ResolveType(info, *desc.lptdesc, depth + 1);
        // An array of arrays or of references is rejected. A SAFEARRAY of long gives VT_ARRAY |
        // VT_I4.
        if (vt == UnsupportedType || (vt & (VT_BYREF | VT_ARRAY))) return UnsupportedType;
        return static_cast<VARTYPE>(VT_ARRAY | vt);
    }
    // An HRESULT travels in a variant as VT_ERROR.
    case VT_HRESULT:
        return VT_ERROR;
    case VT_CARRAY:
    case VT_VOID:
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_RECORD:
        return UnsupportedType;
    default:
        return desc.vt;
    }
}

// The bytes of a member function pointer in the C++ ABI of this compiler (GCC, Itanium
// ABI): the function's address, or 1 + its byte offset in the vtable for a virtual one,
// and the adjustment of the object pointer.
struct MemberPointerBits
{
    // Odd for a virtual function (1 plus the vtable byte offset), otherwise the function's
    // address. InvokeHandler tests bit 0 to tell the two apart.
    std::uintptr_t ptr;
    // Byte adjustment added to the object pointer before the call.
    std::ptrdiff_t adj;
};
// The size check stops the build where member pointers are not these two words.
static_assert(sizeof(void (__stdcall _IDispEvent::*)()) == sizeof(MemberPointerBits),
              "member function pointers are expected in the Itanium C++ ABI form");

}  // namespace

HRESULT _IDispEvent::InvokeHandler(CComTypeInfoHolder& tih, void* object, const void* pmf, size_t pmfSize,
                                   DISPID dispid, LCID lcid, DISPPARAMS* pdispparams, VARIANT* pvarResult,
                                   UINT* puArgErr)
{
    // pmf must be exactly the two words of MemberPointerBits. The module is needed for its lock.
    if (pmfSize != sizeof(MemberPointerBits) || !_pAtlModule) return E_UNEXPECTED;

    // The event's description, from the library the holder names (or this sink's library).
    CComPtr<ITypeInfo> info;
    {
        // Every sink using this holder shares it, so its library id and versions are set and read
        // under the module lock.
        CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
        if (!tih.m_plibid || InlineIsEqualGUID(*tih.m_plibid, GUID_NULL)) {
            tih.m_plibid = &m_libid;
            tih.m_wMajor = m_wMajorVerNum;
            tih.m_wMinor = m_wMinorVerNum;
        }
        if (FAILED(tih.GetTI(lcid, &info))) return S_OK;  // no description: the event is ignored
    }
    TypeAttr attr(info);
    // A missing attribute, function description or matching DISPID also ends quietly with S_OK.
    // Unknown events are dropped, not reported to the source.
    if (FAILED(attr.Get())) return S_OK;
    FuncDesc func(info);
    bool found = false;
    // The loop stops right after the match, so func still holds the found description when it
    // ends. With cFuncs 0 nothing is found.
    for (UINT i = 0; i < attr->cFuncs && !found; ++i) {
        if (FAILED(func.Get(i))) return S_OK;
        found = func->memid == dispid;
    }
    if (!found) return S_OK;

    // Arguments arrive last first; the handler takes them in declaration order, each
    // converted to the type the description gives.
    const UINT count = static_cast<UINT>(func->cParams);
    const UINT given = pdispparams ? pdispparams->cArgs : 0;
    // The count must match exactly; optional or default parameters are not filled in.
    if (given != count) return DISP_E_BADPARAMCOUNT;
    if (pdispparams && pdispparams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;

    MemberPointerBits bits;
    std::memcpy(&bits, pmf, sizeof(bits));
    // The adjustment applies in both cases: a virtual call dispatches on the adjusted pointer, and
    // a non-virtual handler receives it as its first argument.
    void* self = static_cast<char*>(object) + bits.adj;
    const bool isVirtual = (bits.ptr & 1) != 0;
    const UINT extra = isVirtual ? 0 : 1;  // a non-virtual handler gets the object pointer first

    VariantList converted(count + extra);
    std::vector<VARIANTARG*> args(count + extra);
    std::vector<VARTYPE> types(count + extra);
    if (!isVirtual) {
        // The object pointer travels as a 64-bit integer in slot 0, so declared parameters start
        // at slot 1.
        V_VT(&converted[0]) = VT_UI8;
        V_UI8(&converted[0]) = reinterpret_cast<ULONGLONG>(self);
        args[0] = &converted[0];
        types[0] = VT_UI8;
    }
    for (UINT i = 0; i < count; ++i) {
        const UINT slot = i + extra;
        // The order is reversed. With three parameters, the first declared one is rgvarg[2] and
        // the last is rgvarg[0]. puArgErr reports this rgvarg index.
        const UINT argIndex = count - 1 - i;
        VARIANTARG* source = &pdispparams->rgvarg[argIndex];
        VARTYPE vt = ResolveType(info, func->lprgelemdescParam[i].tdesc, 0);
        if (vt == UnsupportedType) {
            if (puArgErr) *puArgErr = argIndex;
            return DISP_E_BADVARTYPE;
        }
        types[slot] = vt;
        if (vt == VT_VARIANT) {
            // A VARIANT parameter receives the caller's variant itself, unconverted.
            args[slot] = source;
        } else if (vt & VT_BYREF) {
            // A reference parameter passes the caller's variant through only when its type matches
            // exactly, such as VT_BYREF | VT_I4 for long*. A by-value long is not turned into a
            // reference.
            if (V_VT(source) == vt) {
                args[slot] = source;
            } else if (vt == (VT_BYREF | VT_VARIANT)) {
                // For a VARIANT* parameter the handler gets a wrapper in the owned slot that
                // points at the caller's variant, so a change made by the handler lands in the
                // caller's argument.
                V_VT(&converted[slot]) = VT_BYREF | VT_VARIANT;
                V_VARIANTREF(&converted[slot]) = source;
                args[slot] = &converted[slot];
            } else {
                if (puArgErr) *puArgErr = argIndex;
                return DISP_E_TYPEMISMATCH;
            }
        } else {
            // Conversion writes into the owned slot, which the VariantList clears when the call
            // ends. A failed conversion returns its own error code.
            HRESULT hr = VariantChangeType(&converted[slot], source, 0, vt);
            if (FAILED(hr)) {
                if (puArgErr) *puArgErr = argIndex;
                return hr;
            }
            args[slot] = &converted[slot];
        }
    }

    VARTYPE described = func->elemdescFunc.tdesc.vt;
    VARTYPE returnType = described;
    // void and HRESULT returns are mapped before resolving, because ResolveType rejects VT_VOID.
    if (described == VT_VOID) returnType = VT_EMPTY;
    else if (described == VT_HRESULT) returnType = VT_ERROR;
    if (returnType != VT_EMPTY && returnType != VT_ERROR) {
        returnType = ResolveType(info, func->elemdescFunc.tdesc, 0);
        if (returnType == UnsupportedType || (returnType & VT_BYREF)) return DISP_E_BADVARTYPE;
    }
    VARIANT result;
    VariantInit(&result);
    // With a null instance DispCallFunc takes the second argument as the function's address. With
    // an instance it takes a vtable byte offset, here ptr minus the marker bit, so 17 gives 16.
    HRESULT hr = DispCallFunc(isVirtual ? self : nullptr,
                              isVirtual ? static_cast<ULONG_PTR>(bits.ptr - 1) : static_cast<ULONG_PTR>(bits.ptr),
                              CC_STDCALL, returnType, count + extra, types.data(), args.data(), &result);
    if (FAILED(hr)) return hr;
    if (described == VT_HRESULT) return V_ERROR(&result);  // the handler's own result
    // The caller's old value is cleared first, and the result's contents then move there without a
    // copy, so result is not cleared on this path.
    if (returnType != VT_EMPTY && pvarResult) {
        VariantClear(pvarResult);
        *pvarResult = result;  // handed over
        return S_OK;
    }
    // When there is no caller variant, or the handler returns void, the result is cleared here.
    VariantClear(&result);
    return S_OK;
}
