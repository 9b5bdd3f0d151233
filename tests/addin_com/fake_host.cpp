/*
 * Fake COM objects that stand in for a host application so the add-in's calls can be recorded and
 * checked. Every fake derives from FakeObject, which counts references and enters its name and
 * count into a process-wide registry while it lives, so LiveObjects can show what is still held
 * and by how many. All fakes share one HostState: they append each call to its log, read its
 * options to decide whether to hand out an object or null, and park the references the host itself
 * holds in it. Forget drops those references, and Fire sends events to the sinks advised through
 * the host's connection point.
 */
#include "fake_host.h"

#include <olectl.h>

#include <algorithm>

using addintest::Narrow;

namespace fakehost {

namespace {

// Keyed by object address, so several objects may share a name. Each value points at the object's
// live count, so an entry has to be erased before that count is destroyed, which the FakeObject
// destructor does.
std::map<const void*, std::pair<std::wstring, const LONG*>>& Registry()
{
    static std::map<const void*, std::pair<std::wstring, const LONG*>> live;
    return live;
}

// A null BSTR is logged as "(null)" and an empty one as nothing, so the two stay distinct in the
// log. The length comes from SysStringLen, so an embedded NUL is kept.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(L"(null)"); }
std::wstring Num(long value) { return std::to_wstring(value); }

// Reference counting and the live list shared by all fake objects.
// An IDispatch-derived interface whose object offers no late-bound members: the add-in never
// calls the host, or the stranger, by name.
template <class Interface>
class NoAutomation : public Interface
{
public:
    // Reports no type information at all, so a caller cannot look up members through it.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    // Name lookup and Invoke both fail with E_NOTIMPL, so any late-bound call on the object fails.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// The count starts at 0. The first AddRef, from a CComPtr or from HandOut, takes it to 1, and the
// object deletes itself when a Release takes it back to 0. The HostState reference must outlive
// the object.
class FakeObject
{
public:
    // The registry key is this base-class pointer, and the destructor erases by the same pointer.
    // The destructor is virtual, so delete this in DoRelease runs the derived destructor first and
    // the base destructor, which removes the entry, last.
    FakeObject(HostState& state, std::wstring name) : m_state(state) { Registry()[this] = {std::move(name), &m_refs}; }
    virtual ~FakeObject() { Registry().erase(this); }
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;

protected:
    // The return value is the new count, as the IUnknown contract asks.
    ULONG DoAddRef() { return static_cast<ULONG>(++m_refs); }
    ULONG DoRelease()
    {
        // The count is copied into a local before any deletion, because the member can no longer
        // be read once delete this has run.
        LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // `self` answered for IUnknown and every id in `iids`.
    HRESULT DoQueryInterface(REFIID riid, void** out, IUnknown* self, std::initializer_list<std::pair<const IID*, void*>> iids)
    {
        // An IUnknown request is always answered with `self`, so every IUnknown query on one
        // object yields the same pointer. For other ids the list is scanned in full, and the last
        // matching entry wins. A reference is added only when some pointer was found.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (InlineIsEqualGUID(riid, IID_IUnknown)) {
            *out = self;
        } else {
            for (const auto& entry : iids)
                if (InlineIsEqualGUID(riid, *entry.first)) *out = entry.second;
        }
        if (!*out) return E_NOINTERFACE;
        DoAddRef();
        return S_OK;
    }

    HostState& m_state;
    LONG m_refs = 0;
};

// Expands to the three IUnknown methods, each forwarding to FakeObject. The arguments go through
// __VA_ARGS__ because the braced interface list contains commas that would otherwise split the
// macro arguments.
#define FAKE_IUNKNOWN(...)                                                          \
    STDMETHODIMP_(ULONG) AddRef() override { return DoAddRef(); }                  \
    STDMETHODIMP_(ULONG) Release() override { return DoRelease(); }                \
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override                  \
    {                                                                               \
        return DoQueryInterface(riid, out, __VA_ARGS__);                            \
    }

// A null object still gives S_OK with *out set to null. That is how "the host gave nothing"
// reaches the add-in, which then has to check the pointer. A non-null object gains one reference,
// which belongs to the caller.
template <class T>
HRESULT HandOut(T* object, T** out)
{
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return S_OK;
}

class FakeTabBox : public IHostCommandTabBox, public FakeObject
{
public:
    FakeTabBox(HostState& state, long docType)
        : FakeObject(state, L"box" + Num(docType)), m_prefix(L"box" + Num(docType) + L".")
    {
    }
    FAKE_IUNKNOWN(static_cast<IHostCommandTabBox*>(this), {{&IID_IHostCommandTabBox, static_cast<IHostCommandTabBox*>(this)}})

    STDMETHODIMP AppendCommands(long count, const long* commandIds, const long* textStyles, VARIANT_BOOL* done) override
    {
        std::wstring ids, styles;
        for (long i = 0; i < count; ++i) {
            // Reads `count` entries from both arrays and joins them with commas. For example,
            // count 3 with ids 4100, 4101, 4102 gives "4100,4101,4102". A count of 0 or less logs
            // empty brackets.
            ids += (i ? L"," : L"") + Num(commandIds[i]);
            styles += (i ? L"," : L"") + Num(textStyles[i]);
        }
        m_state.Log(m_prefix + L"AppendCommands(" + Num(count) + L",[" + ids + L"],[" + styles + L"])");
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }

private:
    std::wstring m_prefix;
};

class FakeTab : public IHostCommandTab, public FakeObject
{
public:
    // The registry name "tabN" is what LiveObjects reports. Two tabs of one document type show up
    // as "tabN" and "tabN'". The type and name are public so that FakeCommandManager::Find can
    // compare them.
    FakeTab(HostState& state, long docType, std::wstring name)
        : FakeObject(state, L"tab" + Num(docType)), m_docType(docType), m_name(std::move(name))
    {
    }
    FAKE_IUNKNOWN(static_cast<IHostCommandTab*>(this), {{&IID_IHostCommandTab, static_cast<IHostCommandTab*>(this)}})

    STDMETHODIMP NewTabBox(IHostCommandTabBox** box) override
    {
        m_state.Log(L"tab" + Num(m_docType) + L".NewTabBox()");
        // With giveBoxes off, the call is still logged but yields S_OK and a null box.
        if (!m_state.options.giveBoxes) return HandOut<IHostCommandTabBox>(nullptr, box);
        CComPtr<IHostCommandTabBox> made(new FakeTabBox(m_state, m_docType));
        // The tab keeps its own reference to every box it made. Each box therefore lives as long
        // as its tab, with a count of 1 once the caller lets go.
        m_boxes.push_back(made);
        return HandOut<IHostCommandTabBox>(made, box);
    }

    long m_docType;
    std::wstring m_name;

private:
    std::vector<CComPtr<IHostCommandTabBox>> m_boxes;
};

class FakeGroup : public IHostCommandGroup, public FakeObject
{
public:
    explicit FakeGroup(HostState& state) : FakeObject(state, L"group") {}
    FAKE_IUNKNOWN(static_cast<IHostCommandGroup*>(this), {{&IID_IHostCommandGroup, static_cast<IHostCommandGroup*>(this)}})

    STDMETHODIMP SetLargeGroupIcon(BSTR path) override { return Icon(L"SetLargeGroupIcon", path); }
    STDMETHODIMP SetSmallGroupIcon(BSTR path) override { return Icon(L"SetSmallGroupIcon", path); }
    STDMETHODIMP SetLargeItemIcons(BSTR path) override { return Icon(L"SetLargeItemIcons", path); }
    STDMETHODIMP SetSmallItemIcons(BSTR path) override { return Icon(L"SetSmallItemIcons", path); }
    STDMETHODIMP SetGroupOption(long option) override
    {
        m_state.Log(L"group.SetGroupOption(" + Num(option) + L")");
        return S_OK;
    }
    STDMETHODIMP AppendCommandItem(BSTR name, long position, BSTR hint, BSTR tooltip, long imageIndex, BSTR callback,
                                   BSTR enableMethod, long userId, long options, long* index) override
    {
        m_state.Log(L"group.AppendCommandItem(" + Text(name) + L"," + Num(position) + L"," + Text(hint) + L"," +
                    Text(tooltip) + L"," + Num(imageIndex) + L"," + Text(callback) + L"," + Text(enableMethod) +
                    L"," + Num(userId) + L"," + Num(options) + L")");
        // Indices count up from 0 for each group, one for every appended item.
        if (index) *index = m_items++;
        return S_OK;
    }
    STDMETHODIMP SetToolbarShown(long shown) override
    {
        m_state.Log(L"group.SetToolbarShown(" + Num(shown) + L")");
        return S_OK;
    }
    STDMETHODIMP SetMenuShown(long shown) override
    {
        m_state.Log(L"group.SetMenuShown(" + Num(shown) + L")");
        return S_OK;
    }
    STDMETHODIMP ActivateGroup(VARIANT_BOOL* done) override
    {
        m_state.Log(L"group.ActivateGroup()");
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP GetItemCommandId(long index, long* commandId) override
    {
        m_state.Log(L"group.GetItemCommandId(" + Num(index) + L")");
        // Derived from the index alone: index 0 gives 4100 and index 2 gives 4102, which is the
        // list the tests expect the add-in to pass to AppendCommands.
        if (commandId) *commandId = 4100 + index;
        return S_OK;
    }

private:
    // The host reads the picture while the setter runs.
    HRESULT Icon(const wchar_t* setter, BSTR path)
    {
        IconCall call;
        call.setter = setter;
        call.path = path ? std::wstring(path, SysStringLen(path)) : std::wstring();
        std::wstring seen;
        if (call.path.empty()) {
            seen = L"empty path";
        } else {
            call.existed = addintest::FileExists(call.path);
            if (!call.existed) {
                seen = L"missing";
            } else {
                call.valid = addintest::ParseBmpFile(addintest::ReadFileBytes(call.path), call.picture, call.why);
                seen = call.valid ? Num(call.picture.width) + L"x" + Num(call.picture.height) : L"not a bitmap";
            }
        }
        m_state.icons.push_back(call);
        m_state.Log(L"group." + std::wstring(setter) + L"(" + seen + L")");
        return S_OK;
    }

    long m_items = 0;
};

class FakeCommandManager : public IHostCommandManager, public FakeObject
{
public:
    explicit FakeCommandManager(HostState& state) : FakeObject(state, L"manager") {}
    FAKE_IUNKNOWN(static_cast<IHostCommandManager*>(this),
                  {{&IID_IHostCommandManager, static_cast<IHostCommandManager*>(this)}})

    STDMETHODIMP NewCommandGroup(long userId, BSTR title, BSTR tooltip, BSTR hint, long position,
                                 IHostCommandGroup** group) override
    {
        m_state.Log(L"NewCommandGroup(" + Num(userId) + L"," + Text(title) + L"," + Text(tooltip) + L"," + Text(hint) +
                    L"," + Num(position) + L")");
        // With giveGroup off, the call is still logged, then S_OK with a null group.
        if (!m_state.options.giveGroup) return HandOut<IHostCommandGroup>(nullptr, group);
        CComPtr<IHostCommandGroup> made(new FakeGroup(m_state));
        // Groups are keyed by userId. A second group with the same id replaces the first in the
        // map, and the map's reference to the old one is released.
        m_state.groups[userId] = made;
        return HandOut<IHostCommandGroup>(made, group);
    }
    STDMETHODIMP DeleteCommandGroup(long userId, VARIANT_BOOL* done) override
    {
        m_state.Log(L"DeleteCommandGroup(" + Num(userId) + L")");
        // Erasing drops the host's reference, which is the group's last one once the add-in has
        // released it. `done` reports whether the id was present at all.
        bool found = m_state.groups.erase(userId) != 0;
        if (done) *done = found ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP FindCommandTab(long docType, BSTR name, IHostCommandTab** tab) override
    {
        m_state.Log(L"FindCommandTab(" + Num(docType) + L"," + Text(name) + L")");
        // Find returns a borrowed pointer, and HandOut adds the caller's reference. A null name is
        // matched as the text "(null)".
        return HandOut<IHostCommandTab>(Find(m_state, docType, Text(name)), tab);
    }
    STDMETHODIMP NewCommandTab(long docType, BSTR name, IHostCommandTab** tab) override
    {
        m_state.Log(L"NewCommandTab(" + Num(docType) + L"," + Text(name) + L")");
        if (!m_state.options.giveTabs) return HandOut<IHostCommandTab>(nullptr, tab);
        // Does not look for an existing tab first: every call with giveTabs on makes and stores a
        // new one.
        return HandOut<IHostCommandTab>(MakeTab(m_state, docType, Text(name)), tab);
    }

    static IHostCommandTab* Find(HostState& state, long docType, const std::wstring& name)
    {
        for (auto& entry : state.tabs) {
            // The cast assumes each entry in state.tabs is a FakeTab. Entries are checked in
            // insertion order, and the first match is returned.
            FakeTab* tab = static_cast<FakeTab*>(entry.second.p);
            if (tab->m_docType == docType && tab->m_name == name) return entry.second;
        }
        return nullptr;
    }
    static IHostCommandTab* MakeTab(HostState& state, long docType, const std::wstring& name)
    {
        // After `made` goes out of scope, state.tabs holds the tab's only reference. The returned
        // raw pointer stays valid as long as that entry remains.
        CComPtr<IHostCommandTab> made(new FakeTab(state, docType, name));
        state.tabs.emplace_back(docType, made);
        return made;
    }
};

class FakeModelDoc : public IHostModelDoc, public FakeObject
{
public:
    explicit FakeModelDoc(HostState& state) : FakeObject(state, L"document") {}
    FAKE_IUNKNOWN(static_cast<IHostModelDoc*>(this), {{&IID_IHostModelDoc, static_cast<IHostModelDoc*>(this)}})

    STDMETHODIMP GetTitle(BSTR* title) override
    {
        // The title is fixed. The other document methods are not implemented, and the active
        // configuration is a null pointer returned with S_OK.
        if (title) *title = SysAllocString(L"Bracket");
        return S_OK;
    }
    STDMETHODIMP GetLengthUnit(long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetLengthUnit(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshingQuality(long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMeshingQuality(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetActiveConfiguration(IHostConfiguration** config) override { return HandOut<IHostConfiguration>(nullptr, config); }
    STDMETHODIMP SaveCopyAs(BSTR, long, VARIANT_BOOL, VARIANT_BOOL, long*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSketchPoint(double, double, double, IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSketchLine(double, double, double, double, double, double, IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateSketchSpline(long, const double*, IUnknown**) override { return E_NOTIMPL; }
};

// A single object is the application, its connection point container and the connection point
// itself. QueryInterface does not answer IConnectionPoint, so that interface can only be obtained
// through FindConnectionPoint.
class FakeHostApp : public NoAutomation<IHostApp>, public IConnectionPointContainer, public IConnectionPoint, public FakeObject
{
public:
    explicit FakeHostApp(HostState& state) : FakeObject(state, L"host") {}
    FAKE_IUNKNOWN(static_cast<IHostApp*>(this),
                  {{&IID_IHostApp, static_cast<IHostApp*>(this)},
                   {&IID_IDispatch, static_cast<IHostApp*>(this)},
                   {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)}})


    // IHostApp
    STDMETHODIMP GetActiveDocument(IHostModelDoc** doc) override
    {
        m_state.Log(L"GetActiveDocument()");
        // A fresh document on every call, with nothing cached: the caller's reference is its only
        // one.
        if (!m_state.options.hasActiveDocument) return HandOut<IHostModelDoc>(nullptr, doc);
        CComPtr<IHostModelDoc> made(new FakeModelDoc(m_state));
        return HandOut<IHostModelDoc>(made, doc);
    }
    // Forwards the call, so it also logs "GetActiveDocument()".
    STDMETHODIMP GetActiveDocumentLegacy(IHostModelDoc** doc) override { return GetActiveDocument(doc); }
    STDMETHODIMP GetRevisionText(BSTR* text) override
    {
        m_state.Log(L"GetRevisionText()");
        if (!text) return E_POINTER;
        *text = nullptr;
        // With hasRevision off, the answer is E_FAIL with *text left null. That differs from an
        // empty revision, which succeeds with an empty string.
        if (!m_state.options.hasRevision) return E_FAIL;
        *text = SysAllocStringLen(m_state.options.revision.c_str(), static_cast<UINT>(m_state.options.revision.size()));
        return S_OK;
    }
    STDMETHODIMP GetMainFrame(IHostFrame** frame) override
    {
        m_state.Log(L"GetMainFrame()");
        if (frame) *frame = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP LoadFileAsDocument(BSTR, BSTR, IHostModelDoc** doc) override
    {
        if (doc) *doc = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP ObtainCommandManager(long cookie, IHostCommandManager** manager) override
    {
        m_state.Log(L"ObtainCommandManager(" + Num(cookie) + L")");
        if (!m_state.options.giveCommandManager) return HandOut<IHostCommandManager>(nullptr, manager);
        // Made on the first call only and kept in state.manager. Every later call hands out the
        // same manager, so after a connect it counts the host's reference plus one for each caller
        // that still holds it.
        if (!m_state.manager) m_state.manager = new FakeCommandManager(m_state);
        return HandOut<IHostCommandManager>(m_state.manager, manager);
    }
    STDMETHODIMP RegisterCallbackObject(long moduleInstance, IDispatch* callback, long cookie,
                                        VARIANT_BOOL* done) override
    {
        m_state.Log(L"RegisterCallbackObject(" + Num(moduleInstance) + L"," + Num(cookie) + L")");
        // The host holds the callback until Forget runs or another registration replaces it.
        // Through this reference the host keeps the add-in alive.
        m_state.callback = callback;
        m_state.callbackModuleInstance = moduleInstance;
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP AddSaveAsFileType(long cookie, BSTR callback, BSTR description, BSTR extension, long docType,
                                   VARIANT_BOOL* done) override
    {
        m_state.Log(L"AddSaveAsFileType(" + Num(cookie) + L"," + Text(callback) + L"," + Text(description) + L"," +
                    Text(extension) + L"," + Num(docType) + L")");
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP RemoveSaveAsFileType(long cookie, BSTR callback, BSTR description, BSTR extension, long docType,
                                      VARIANT_BOOL* done) override
    {
        m_state.Log(L"RemoveSaveAsFileType(" + Num(cookie) + L"," + Text(callback) + L"," + Text(description) + L"," +
                    Text(extension) + L"," + Num(docType) + L")");
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }

    // IConnectionPointContainer: one connection point, for the application's events.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (points) *points = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        if (!point) return E_POINTER;
        *point = nullptr;
        // Only the application's event dispinterface has a connection point. Any other id gives
        // CONNECT_E_NOCONNECTION.
        if (!InlineIsEqualGUID(riid, DIID_IHostAppEvents)) return CONNECT_E_NOCONNECTION;
        // The container hands out itself as the connection point, with one reference added for the
        // caller.
        return HandOut<IConnectionPoint>(this, point);
    }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (!iid) return E_POINTER;
        *iid = DIID_IHostAppEvents;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        return HandOut<IConnectionPointContainer>(this, container);
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        m_state.Log(L"Advise()");
        if (!sink || !cookie) return E_POINTER;
        // A configured failure is returned before the sink is queried, so no cookie is issued and
        // nothing is stored.
        if (FAILED(m_state.options.adviseResult)) return m_state.options.adviseResult;
        CComPtr<IDispatch> events;
        // The sink must answer the event dispinterface's id, and the pointer stored is the one
        // that query returned.
        if (FAILED(sink->QueryInterface(DIID_IHostAppEvents, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        *cookie = m_state.nextCookie++;
        m_state.lastCookie = *cookie;
        m_state.sinks[*cookie] = events;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        m_state.Log(L"Unadvise(" + Num(static_cast<long>(cookie)) + L")");
        // The sink goes in any case: its owner may be destroyed next.
        bool found = m_state.sinks.erase(cookie) != 0;
        // A configured failure is returned only after the sink has already been erased.
        if (FAILED(m_state.options.unadviseResult)) return m_state.options.unadviseResult;
        return found ? S_OK : CONNECT_E_NOCONNECTION;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override
    {
        if (connections) *connections = nullptr;
        return E_NOTIMPL;
    }
};

// Answers only IUnknown and IDispatch, with no members, so it is an automation object that is not
// a host.
class Stranger : public NoAutomation<IDispatch>, public FakeObject
{
public:
    explicit Stranger(HostState& state) : FakeObject(state, L"stranger") {}
    FAKE_IUNKNOWN(static_cast<IDispatch*>(this), {{&IID_IDispatch, static_cast<IDispatch*>(this)}})
};

// One function-local state shared by all strangers. It exists before the first stranger and
// outlives all of them.
HostState& StrangerState()
{
    static HostState state;
    return state;
}

}  // namespace

void HostState::Forget()
{
    // The sinks first: releasing the callback may destroy the add-in, and its sink with it.
    sinks.clear();
    callback.Release();
    // Clearing the tabs also releases the boxes each tab holds. The manager goes last.
    groups.clear();
    tabs.clear();
    manager.Release();
}

std::vector<HRESULT> HostState::Fire(DISPID id, std::vector<VARIANT> args)
{
    // The arguments come in first to last and are reversed into the right-to-left order that
    // DISPPARAMS expects. Only the local copy is reversed, and the VARIANTs are copied shallowly,
    // so the caller still owns and must clear any BSTRs.
    std::reverse(args.begin(), args.end());
    std::vector<HRESULT> answers;
    // A copy: a handler may advise or unadvise.
    std::map<DWORD, CComPtr<IDispatch>> current = sinks;
    for (auto& entry : current) {
        // No named arguments are passed. An empty argument list is passed as a null array.
        DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VARIANT result;
        VariantInit(&result);
        UINT argError = 0;
        // One answer per sink, in cookie order because the map is ordered. A sink's result value
        // is cleared and not returned.
        answers.push_back(entry.second->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                               nullptr, &argError));
        VariantClear(&result);
    }
    return answers;
}

// When names repeat, primes are appended, so two "document" objects become "document" and
// "document'". The registry is ordered by address, so which of them gets the prime is not fixed.
std::map<std::wstring, LONG> LiveObjects()
{
    std::map<std::wstring, LONG> live;
    for (const auto& entry : Registry()) {
        std::wstring name = entry.second.first;
        while (live.count(name)) name += L"'";
        live[name] = *entry.second.second;
    }
    return live;
}

std::string DescribeLive()
{
    std::string out;
    // Produces lines such as "group=1 host=2 ", sorted by name, for failure messages.
    for (const auto& entry : LiveObjects()) out += Narrow(entry.first) + "=" + std::to_string(entry.second) + " ";
    return out;
}

CComPtr<IHostApp> NewHost(HostState& state)
{
    CComPtr<IHostApp> host(new FakeHostApp(state));
    // These tabs are made without any logged call, under the name FindCommandTab is later asked
    // for, so the add-in's first search already finds them.
    for (long docType : state.options.existingTabs) FakeCommandManager::MakeTab(state, docType, L"Meshvane");
    return host;
}

// The caller receives the stranger's only reference.
CComPtr<IDispatch> NewStranger() { return CComPtr<IDispatch>(new Stranger(StrangerState())); }

std::string Describe(const std::vector<std::wstring>& calls)
{
    std::string out;
    // Each call goes on its own line, indented by two spaces.
    for (const std::wstring& call : calls) out += "  " + Narrow(call) + "\n";
    return out;
}

}  // namespace fakehost
