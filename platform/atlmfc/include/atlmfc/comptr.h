// Owning COM pointers and strings of the class library.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <memory>
#include <utility>

#include "atlmfc/cstring.h"

// Holds one reference to a COM object and releases it when it goes.
template <class T>
class CComPtr
{
public:
    // The one reference this pointer owns; null means empty, and every member below keeps that
    // rule.
    T* p = nullptr;

    CComPtr() = default;
    // Adds a reference of its own, so the caller keeps the one it passed; to take over a reference
    // without adding one, use Attach.
    CComPtr(T* raw) : p(raw) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& other) : p(other.p) { if (p) p->AddRef(); }
    // The reference moves over without AddRef or Release, and the source is left empty.
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    // The new object is AddRef'd before the old one is released, so a new object that only the old
    // one keeps alive survives. Assigning the pointer already held does nothing.
    CComPtr& operator=(T* raw)
    {
        if (raw != p) {
            if (raw) raw->AddRef();
            T* old = p;
            p = raw;
            if (old) old->Release();
        }
        return *this;
    }
    // Goes through the raw-pointer assignment, which also covers self-assignment through its raw
    // != p test.
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    bool operator!() const { return p == nullptr; }
    // The address of the empty pointer, for an out-argument.
    T** operator&() { return &p; }

    // p is cleared before the old object is released, so code that runs during that Release sees
    // this pointer as empty.
    void Release()
    {
        T* old = p;
        p = nullptr;
        if (old) old->Release();
    }
    // Takes over raw's reference without AddRef, after releasing the one held.
    void Attach(T* raw)
    {
        Release();
        p = raw;
    }
    // Hands the reference to the caller, who must release it; no Release happens here.
    T* Detach()
    {
        T* raw = p;
        p = nullptr;
        return raw;
    }
    // The caller gets a reference of its own; an empty pointer copies out null and still returns
    // S_OK.
    HRESULT CopyTo(T** out) const
    {
        if (!out) return E_POINTER;
        *out = p;
        if (p) p->AddRef();
        return S_OK;
    }
    // *out is nulled first, so it is null on every failure; an empty pointer gives E_POINTER,
    // otherwise the object's own QueryInterface result comes back.
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }
};

// A CComPtr filled by QueryInterface from any object.
template <class T>
class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() = default;
    // A null unknown or a failed query leaves the pointer empty; test it with operator! to learn
    // whether the interface was found.
    explicit CComQIPtr(IUnknown* unknown)
    {
        if (unknown) unknown->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
    }
};

// Owns one BSTR.
class CComBSTR
{
public:
    BSTR m_str = nullptr;

    CComBSTR() = default;
    // A null text gives a null BSTR rather than an empty one.
    CComBSTR(const wchar_t* text) : m_str(text ? SysAllocString(text) : nullptr) {}
    CComBSTR(const CString& text) : m_str(text.AllocSysString()) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { Empty(); }

    // The copy is made before the old string is freed.
    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) {
            BSTR copy = other.Copy();
            Empty();
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Empty();
            m_str = other.m_str;
            other.m_str = nullptr;
        }
        return *this;
    }

    operator BSTR() const { return m_str; }
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }
    unsigned int Length() const { return SysStringLen(m_str); }
    // Copies by the stored length, so embedded null characters survive; null stays null.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR text)
    {
        Empty();
        m_str = text;
    }
    BSTR Detach()
    {
        BSTR text = m_str;
        m_str = nullptr;
        return text;
    }
    // Built from the BSTR's length, not its first null, so embedded nulls are kept too.
    CString ToString() const { return m_str ? CString(m_str, static_cast<int>(SysStringLen(m_str))) : CString(); }
};
