// Inner machinery of the simulator: object and reference accounting, the call log,
// failure injection and the shared COM object base.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace hostsim {
namespace detail {

std::string ToUtf8(const wchar_t* text, size_t length);
inline std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }
std::wstring FromUtf8(const std::string& text);

// ---- call log and failure injection ------------------------------------------------

// An array argument of known length, for the log.
template <class T>
struct ArrayArg {
    const T* data;
    size_t count;
};
template <class T>
ArrayArg<T> Array(const T* data, long long count)
{
    return {data, count > 0 ? static_cast<size_t>(count) : 0};
}
// A BSTR argument (BSTR and wchar_t* are the same type; this marks it as text).
struct TextArg {
    const wchar_t* text;
};
inline TextArg Text(const wchar_t* text) { return {text}; }

void Append(std::string& out, long long value);
void Append(std::string& out, unsigned long long value);
inline void Append(std::string& out, int value) { Append(out, static_cast<long long>(value)); }
inline void Append(std::string& out, long value) { Append(out, static_cast<long long>(value)); }
inline void Append(std::string& out, short value) { Append(out, static_cast<long long>(value)); }
inline void Append(std::string& out, unsigned long value) { Append(out, static_cast<unsigned long long>(value)); }
inline void Append(std::string& out, unsigned int value) { Append(out, static_cast<unsigned long long>(value)); }
void Append(std::string& out, double value);
void Append(std::string& out, TextArg value);
void Append(std::string& out, const IUnknown* object);
void Append(std::string& out, const GUID& guid);  // {XXXXXXXX-...}
template <class T>
void Append(std::string& out, ArrayArg<T> array)
{
    if (!array.data) {
        out += "NULL";
        return;
    }
    out += '[';
    for (size_t i = 0; i < array.count; ++i) {
        if (i) out += ", ";
        Append(out, array.data[i]);
    }
    out += ']';
}

// Logs the call and answers whether an injected failure replaces it.
std::optional<HRESULT> Record(const char* operation, std::string arguments);

// The helper at the top of every host operation:
//   if (auto failure = Enter("IHostFace::GetFollowingFace")) return *failure;
// The caller has already set its out-pointers to NULL.
template <class... A>
std::optional<HRESULT> Enter(const char* operation, const A&... arguments)
{
    std::string text;
    bool first = true;
    ((text += first ? "" : ", ", first = false, Append(text, arguments)), ...);
    (void)first;
    return Record(operation, std::move(text));
}

// Sets every given out-pointer (if any) to NULL.
template <class... P>
void ClearOut(P*... pointers)
{
    ((pointers ? (void)(*pointers = nullptr) : (void)0), ...);
}

// ---- reference accounting --------------------------------------------------------

extern std::atomic<long> g_liveReferences;
extern std::atomic<long> g_liveObjects;

class ObjectBase {
public:
    ObjectBase() { ++g_liveObjects; }
    virtual ~ObjectBase() { --g_liveObjects; }
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

protected:
    ULONG AddReference()
    {
        ++g_liveReferences;
        return ++m_references;
    }
    ULONG ReleaseReference()
    {
        --g_liveReferences;
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{0};
};

// A COM object answering the interfaces listed (the first one gives its IUnknown identity),
// and IDispatch when one of them derives from it.
template <class First, class... Rest>
class ComObject : public ObjectBase, public First, public Rest... {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            Find<First, Rest...>(iid, out);
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

private:
    template <class I, class... More>
    void Find(REFIID iid, void** out)
    {
        if (IsEqualIID(iid, __uuidof(I))) {
            *out = static_cast<I*>(this);
            return;
        }
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            if (IsEqualIID(iid, IID_IDispatch)) {
                *out = static_cast<IDispatch*>(static_cast<I*>(this));
                return;
            }
        }
        if constexpr (sizeof...(More) > 0) Find<More...>(iid, out);
    }
};

// A new object holding one reference.
template <class T, class... A>
CComPtr<T> Make(A&&... arguments)
{
    return CComPtr<T>(new T(std::forward<A>(arguments)...));
}

// Hands the object's reference to an out-pointer as interface I.
template <class I, class T>
void HandOut(CComPtr<T>& object, I** out)
{
    *out = static_cast<I*>(object.Detach());
}

}  // namespace detail
}  // namespace hostsim
