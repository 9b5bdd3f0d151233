// The application's events: its connection point for DIID_IHostAppEvents and the firing of
// an event to every advised sink.
#include <olectl.h>

#include "host_state.h"

namespace hostsim {
namespace detail {
namespace {

// A snapshot of the connections at the time it was made.
class ConnectionEnumObject : public ComObject<IEnumConnections> {
public:
    // Implements the application's connection point for the DIID_IHostAppEvents dispatch interface
    // and the firing of its events. EventPointObject keeps each advised sink with a cookie in the
    // shared HostState, which FireEventWith and EventConnectionCount later read through StateOf.
    // Enumerators and firing work on copies of the sink list taken when they start, so an Advise
    // or Unadvise made in the meantime changes neither. EventArg wraps one VARIANT argument;
    // FireEventWith passes copies of the arguments in reverse order to each sink's Invoke and
    // collects one HRESULT for each sink.
    explicit ConnectionEnumObject(std::vector<HostState::Sink> sinks, size_t next = 0)
        : m_sinks(std::move(sinks)), m_next(next)
    {
    }

    // fetched is zeroed first so that it reads 0 on every early return; a count above 1 needs
    // fetched to report how many were given. Each pUnk handed out carries its own reference for
    // the caller to release. Example: with 3 sinks and m_next 2, Next(2) gives one connection and
    // returns S_FALSE.
    STDMETHODIMP Next(ULONG count, CONNECTDATA* data, ULONG* fetched) override
    {
        if (fetched) *fetched = 0;
        if (auto failure = Enter("IEnumConnections::Next", count)) return *failure;
        if (!data && count > 0) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG given = 0;
        while (given < count && m_next < m_sinks.size()) {
            const auto& sink = m_sinks[m_next++];
            data[given].dwCookie = sink.cookie;
            sink.sink.CopyTo(reinterpret_cast<IDispatch**>(&data[given].pUnk));
            ++given;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    // Clamps at the end; with 2 sinks left, Skip(5) moves to the end and returns S_FALSE.
    STDMETHODIMP Skip(ULONG count) override
    {
        if (auto failure = Enter("IEnumConnections::Skip", count)) return *failure;
        const size_t left = m_sinks.size() - m_next;
        m_next += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        if (auto failure = Enter("IEnumConnections::Reset")) return *failure;
        m_next = 0;
        return S_OK;
    }
    // The copy starts at the same position and then moves independently of this one.
    STDMETHODIMP Clone(IEnumConnections** copy) override
    {
        ClearOut(copy);
        if (auto failure = Enter("IEnumConnections::Clone")) return *failure;
        if (!copy) return E_POINTER;
        auto created = Make<ConnectionEnumObject>(m_sinks, m_next);
        HandOut(created, copy);
        return S_OK;
    }

private:
    std::vector<HostState::Sink> m_sinks;
    // Index of the next sink to hand out; Next and Skip never move it past m_sinks.size().
    size_t m_next;
};

class EventPointObject : public ComObject<IConnectionPoint> {
public:
    // The shared state is the same HostState that FireEventWith finds through StateOf, so sinks
    // advised here are the ones fired.
    EventPointObject(IConnectionPointContainer* container, std::shared_ptr<HostState> state)
        : m_container(container), m_state(std::move(state))
    {
    }

    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (auto failure = Enter("IConnectionPoint::GetConnectionInterface")) return *failure;
        if (!iid) return E_POINTER;
        *iid = DIID_IHostAppEvents;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        ClearOut(container);
        if (auto failure = Enter("IConnectionPoint::GetConnectionPointContainer")) return *failure;
        if (!container) return E_POINTER;
        // CopyTo adds a reference for the caller.
        return m_container.CopyTo(container);
    }
    // The sink must answer the event interface (a dispatch interface: its IDispatch).
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        // cookie is zeroed before the sink is checked, so a caller never reads a stale value after
        // a failure.
        if (auto failure = Enter("IConnectionPoint::Advise", static_cast<const IUnknown*>(sink))) return *failure;
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        CComPtr<IDispatch> events;
        // A sink that does not answer the event interface is refused rather than stored under some
        // other interface.
        if (FAILED(sink->QueryInterface(DIID_IHostAppEvents, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        // Each Advise takes the next value of the counter, so cookies are not reused while it
        // keeps rising.
        const DWORD given = m_state->nextSinkCookie++;
        m_state->sinks.push_back(HostState::Sink{given, std::move(events)});
        *cookie = given;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        if (auto failure = Enter("IConnectionPoint::Unadvise", static_cast<unsigned long>(cookie))) return *failure;
        auto& sinks = m_state->sinks;
        for (auto it = sinks.begin(); it != sinks.end(); ++it) {
            if (it->cookie == cookie) {
                // Released after the list is consistent: the sink may call back while it goes.
                CComPtr<IDispatch> leaving = std::move(it->sink);
                sinks.erase(it);
                return S_OK;
            }
        }
        // An unknown cookie, or one already unadvised, leaves the list unchanged.
        return CONNECT_E_NOCONNECTION;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override
    {
        ClearOut(connections);
        if (auto failure = Enter("IConnectionPoint::EnumConnections")) return *failure;
        if (!connections) return E_POINTER;
        // The enumerator gets a copy of the list as it stands now.
        auto created = Make<ConnectionEnumObject>(m_state->sinks);
        HandOut(created, connections);
        return S_OK;
    }

private:
    CComPtr<IConnectionPointContainer> m_container;
    std::shared_ptr<HostState> m_state;
};

// Frees what an Invoke may have filled in an EXCEPINFO.
struct ExcepInfoHolder {
    // Zeroed so that fields Invoke leaves unset are null, and SysFreeString does nothing on null.
    EXCEPINFO info{};
    ~ExcepInfoHolder()
    {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
};

}  // namespace

CComPtr<IConnectionPoint> MakeEventConnectionPoint(IConnectionPointContainer* container,
                                                   const std::shared_ptr<HostState>& state)
{
    auto created = Make<EventPointObject>(container, state);
    return CComPtr<IConnectionPoint>(created.p);
}

}  // namespace detail

// A null text becomes an empty BSTR rather than a null one.
EventArg::EventArg(const wchar_t* text)
{
    VariantInit(&m_value);
    m_value.vt = VT_BSTR;
    m_value.bstrVal = SysAllocString(text ? text : L"");
}

EventArg::EventArg(long value)
{
    VariantInit(&m_value);
    m_value.vt = VT_I4;
    m_value.lVal = value;
}

// The reference taken here is released by VariantClear in the destructor.
EventArg::EventArg(IDispatch* object)
{
    VariantInit(&m_value);
    m_value.vt = VT_DISPATCH;
    m_value.pdispVal = object;
    if (object) object->AddRef();
}

EventArg::EventArg(const EventArg& other)
{
    VariantInit(&m_value);
    // VariantCopy copies a BSTR and adds a reference to a dispatch pointer, so each EventArg owns
    // its value.
    VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
}

EventArg& EventArg::operator=(const EventArg& other)
{
    // VariantCopy clears the old value of the destination before copying.
    if (this != &other) VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
    return *this;
}

EventArg::~EventArg() { VariantClear(&m_value); }

// Without an application state there are no sinks, and the result is empty.
std::vector<HRESULT> FireEventWith(IHostApp* app, DISPID event, const std::vector<EventArg>& args)
{
    std::vector<HRESULT> answers;
    auto state = detail::StateOf(app);
    if (!state) return answers;
    // DISPPARAMS lists the arguments last first; Invoke may not change them, so they are copies.
    std::vector<VARIANT> reversed(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        VariantInit(&reversed[i]);
        VariantCopy(&reversed[i], const_cast<VARIANT*>(&args[args.size() - 1 - i].Value()));
    }
    // The sinks advised now; one that unadvises during the event still gets this one.
    const std::vector<detail::HostState::Sink> sinks = state->sinks;
    for (const auto& sink : sinks) {
        // Fresh parameters for each sink, with no named arguments.
        DISPPARAMS params{};
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        params.cArgs = static_cast<UINT>(reversed.size());
        detail::VariantHolder result;
        detail::ExcepInfoHolder exception;
        UINT badArgument = 0;
        // One HRESULT for each sink, in list order; a sink that fails does not stop the others.
        answers.push_back(sink.sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                            &result.value, &exception.info, &badArgument));
    }
    // Frees the copied BSTRs and dispatch references once every sink has been called.
    for (VARIANT& value : reversed) VariantClear(&value);
    return answers;
}

long EventConnectionCount(IHostApp* app)
{
    auto state = detail::StateOf(app);
    // Counts the sinks advised at this moment; an application without state has none.
    return state ? static_cast<long>(state->sinks.size()) : 0;
}

}  // namespace hostsim
