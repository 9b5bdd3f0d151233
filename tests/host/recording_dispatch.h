// An IDispatch that records what it is asked: the callback object of a pretend add-in and
// an event sink for the host's events.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hostapi.h"

namespace hostsim_test {

// Records every name looked up and every Invoke with its arguments, answers all calls with the
// HRESULT given at construction, and offers the event interface only when asked to.
class RecordingDispatch : public IDispatch {
public:
    struct Call {
        DISPID member;
        WORD flags;
        // Each entry starts with the VARIANT type; other types are recorded as "vt:" followed by
        // the type number.
        std::vector<std::wstring> arguments;  // in the caller's order: "bstr:...", "i4:...", "dispatch"
    };

    // names: the members it knows, dispid = index + 1. answer: what Invoke returns.
    explicit RecordingDispatch(std::vector<std::wstring> names = {}, HRESULT answer = S_OK, bool events = true)
        : m_names(std::move(names)), m_answer(answer), m_events(events)
    {
    }
    virtual ~RecordingDispatch() = default;

    // Appended in the order Invoke is called, one entry per call, whatever the member.
    std::vector<Call> calls;
    // Holds every name looked up, including names that are not known.
    std::vector<std::wstring> askedNames;
    // Starts at 1 for the test that owns the object; AddRef and Release only move this count.
    long references = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // DIID_IHostAppEvents is accepted only when m_events is set, so the same class can also
        // act as an object that refuses to be an event sink.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (m_events && IsEqualIID(iid, DIID_IHostAppEvents))) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    // Lives on the test's stack: the count is only watched, never frees the object.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        // Reports no type information, and GetTypeInfo answers with a null pointer and E_NOTIMPL.
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Only one name per call is accepted; a call with several names is rejected and not
        // recorded.
        if (count != 1 || !names || !ids) return E_INVALIDARG;
        askedNames.push_back(names[0]);
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == names[0]) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        // An unknown name is still recorded in askedNames before it is refused.
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override
    {
        Call call{member, flags, {}};
        // DISPPARAMS stores arguments last to first, so walking from cArgs-1 down to 0 gives the
        // caller's order: with two arguments, rgvarg[1] is the first. The i-- > 0 test also makes
        // a call with zero arguments, or with no params at all, record an empty list without any
        // unsigned wrap.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            switch (v.vt) {
            case VT_BSTR: call.arguments.push_back(L"bstr:" + std::wstring(v.bstrVal ? v.bstrVal : L"")); break;
            case VT_I4: call.arguments.push_back(L"i4:" + std::to_wstring(v.lVal)); break;
            case VT_DISPATCH: call.arguments.push_back(v.pdispVal ? L"dispatch" : L"dispatch:NULL"); break;
            default: call.arguments.push_back(L"vt:" + std::to_wstring(v.vt)); break;
            }
        }
        calls.push_back(call);
        // The result VARIANT and the exception info are left untouched.
        return m_answer;
    }

private:
    std::vector<std::wstring> m_names;
    HRESULT m_answer;
    bool m_events;
};

}  // namespace hostsim_test
