// Loading add-ins from the registry the way the host does, running their commands and
// their Save-As file types, and unloading them.
#include <cwchar>

#include "atlmfc/handles.h"
#include "host_state.h"

namespace hostsim {
namespace detail {
namespace {

// Each subkey of this key under HKEY_LOCAL_MACHINE stands for one add-in, and LoadAddins reads the
// subkey's name as that add-in's CLSID.
const wchar_t kAddinsKey[] = L"SOFTWARE\\SolidWorks\\AddIns";

// Gives the subkey names in enumeration order. result is S_FALSE when the key is missing or has no
// subkeys. It is the Win32 error as an HRESULT when opening or enumerating fails, and the names
// read before the failure are still returned. Otherwise it is S_OK.
std::vector<std::wstring> AddinKeys(HRESULT& result)
{
    std::vector<std::wstring> names;
    CRegKey key;
    LONG rc = key.Open(HKEY_LOCAL_MACHINE, kAddinsKey, KEY_READ);
    if (rc == ERROR_FILE_NOT_FOUND) {
        result = S_FALSE;
        return names;
    }
    if (rc != ERROR_SUCCESS) {
        result = HRESULT_FROM_WIN32(rc);
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // The length counts characters and must be set again on every pass, because RegEnumKeyExW
        // overwrites it with the length of the name it read, terminator excluded.
        DWORD length = 256;
        rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            result = HRESULT_FROM_WIN32(rc);
            return names;
        }
        names.emplace_back(name, length);
    }
    result = names.empty() ? S_FALSE : S_OK;
    return names;
}

// Gives the subkey's Title value, or empty when the subkey cannot be opened, the value is missing,
// or its type is not REG_SZ.
std::wstring TitleOf(const std::wstring& subkey)
{
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, (std::wstring(kAddinsKey) + L"\\" + subkey).c_str(), KEY_READ) != ERROR_SUCCESS)
        return {};
    wchar_t text[512] = {};
    // One character of the buffer is held back, so the text stays terminated even when the stored
    // value has no terminator.
    DWORD type = 0, bytes = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"Title", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // wcsnlen stops at the first terminator within the bytes read, so a stored trailing null does
    // not become part of the string.
    return std::wstring(text, wcsnlen(text, bytes / sizeof(wchar_t)));
}

// Calls a member of the callback object by name, with the given arguments (already reversed).
HRESULT CallByName(IDispatch* callback, const std::wstring& name, VARIANT* arguments, UINT count)
{
    // GetIDsOfNames takes a non-const LPOLESTR array, so it is given a copy of the name.
    std::wstring copy = name;
    LPOLESTR names[1] = {&copy[0]};
    DISPID member = DISPID_UNKNOWN;
    HRESULT hr = callback->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{};
    // Only positional arguments are passed, in DISPPARAMS order (last argument first), and the
    // method's return value is dropped. The EXCEPINFO strings start null and are freed after
    // Invoke, in case it filled them.
    params.rgvarg = count ? arguments : nullptr;
    params.cArgs = count;
    VariantHolder result;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    hr = callback->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.value,
                          &exception, &badArgument);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// The host's document type of a document: 1 part, 2 assembly, 3 drawing.
long DocumentType(IHostModelDoc* doc)
{
    // The type is chosen by interface. A document that answers IHostPartDoc is 1, otherwise one
    // that answers IHostAssemblyDoc is 2, and anything else counts as 3.
    CComPtr<IHostPartDoc> part;
    if (SUCCEEDED(doc->QueryInterface(__uuidof(IHostPartDoc), reinterpret_cast<void**>(&part))) && part) return 1;
    CComPtr<IHostAssemblyDoc> assembly;
    if (SUCCEEDED(doc->QueryInterface(__uuidof(IHostAssemblyDoc), reinterpret_cast<void**>(&assembly))) && assembly)
        return 2;
    return 3;
}

// The extension of the last name in a path, without its dot; empty when it has none.
std::wstring ExtensionOf(const std::wstring& path)
{
    // For example, "a\\b.tar.gz" gives "gz". "C:\\dir.v2\\file" gives empty, because its last dot
    // lies before the start of the last name.
    size_t nameAt = path.find_last_of(L"\\/:");
    nameAt = nameAt == std::wstring::npos ? 0 : nameAt + 1;
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < nameAt) return {};
    return path.substr(dot + 1);
}

}  // namespace
}  // namespace detail

// Creates each listed add-in in process, with its key as the CLSID, and keeps a record of every
// attempt in state->addins. Each add-in that is created is connected with the app's IDispatch and
// a new cookie. The result is the listing's result when listing fails or finds nothing. Otherwise
// it is the first failure among creation (E_NOINTERFACE for a success that gave no object),
// connection, or a connect that answered VARIANT_FALSE. The remaining add-ins are still tried
// after a failure.
HRESULT LoadAddins(IHostApp* app)
{
    using namespace detail;
    auto state = StateOf(app);
    // E_INVALIDARG is returned for an app that is not a simulator app.
    if (!state) return E_INVALIDARG;
    CComPtr<IDispatch> application;
    HRESULT hr = app->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
    if (FAILED(hr)) return hr;

    HRESULT listed = S_OK;
    const std::vector<std::wstring> keys = AddinKeys(listed);
    if (FAILED(listed) || keys.empty()) return listed;

    HRESULT first = S_OK;
    for (const std::wstring& key : keys) {
        HostState::Addin addin;
        addin.record.key = key;
        addin.record.title = TitleOf(key);
        HRESULT step = CLSIDFromString(key.c_str(), &addin.record.clsid);
        if (SUCCEEDED(step))
            step = CoCreateInstance(addin.record.clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ISwAddin),
                                    reinterpret_cast<void**>(&addin.object));
        addin.record.created = step;
        if (FAILED(step) || !addin.object) {
            // An add-in that could not be created still gets a record, with loaded left false, so
            // UnloadAddins passes over it.
            if (SUCCEEDED(first)) first = FAILED(step) ? step : E_NOINTERFACE;
            state->addins.push_back(std::move(addin));
            continue;
        }
        // Each cookie comes from a counter in the app's state, so every loaded add-in gets its own
        // cookie. RunCommand, RunSaveAs and UnloadAddins use it to find the add-in's callback
        // object.
        addin.record.cookie = state->nextAddinCookie++;
        addin.record.loaded = true;
        // Held before the connect: the add-in may call back into the host from inside it.
        state->addins.push_back(std::move(addin));
        HostState::Addin& held = state->addins.back();
        // The object and cookie are copied out of the record because `held` may no longer be valid
        // once the vector grows during ConnectToHost.
        CComPtr<ISwAddin> object = held.object;
        const long cookie = held.record.cookie;
        VARIANT_BOOL connected = VARIANT_FALSE;
        step = object->ConnectToHost(application, cookie, &connected);
        // The list may have grown during the call: find the record again.
        for (auto& entry : state->addins) {
            if (entry.record.cookie == cookie) {
                entry.record.connectResult = step;
                entry.record.connected = connected;
            }
        }
        // Only the first failure is kept as the result.
        if (SUCCEEDED(first)) {
            if (FAILED(step)) first = step;
            else if (connected == VARIANT_FALSE) first = E_FAIL;
        }
    }
    return first;
}

// Disconnects the loaded add-ins in reverse order of loading. Each one is marked not loaded before
// DisconnectFromHost, so a reentrant unload cannot disconnect it again. The result is always S_OK
// for a simulator app, and the disconnect results are only recorded.
HRESULT UnloadAddins(IHostApp* app)
{
    using namespace detail;
    auto state = StateOf(app);
    if (!state) return E_INVALIDARG;
    for (size_t i = state->addins.size(); i-- > 0;) {
        if (!state->addins[i].record.loaded) continue;
        // After the move the record no longer holds the add-in, so the Release calls below drop
        // the host's references in the order callback, then add-in.
        CComPtr<ISwAddin> object = std::move(state->addins[i].object);
        const long cookie = state->addins[i].record.cookie;
        state->addins[i].record.loaded = false;
        VARIANT_BOOL disconnected = VARIANT_FALSE;
        HRESULT result = object->DisconnectFromHost(&disconnected);
        state->addins[i].record.disconnectResult = result;
        state->addins[i].record.disconnected = disconnected;
        // The host lets go of the add-in's callback object, then of the add-in.
        CComPtr<IDispatch> callback;
        auto found = state->callbacks.find(cookie);
        if (found != state->callbacks.end()) {
            callback = std::move(found->second);
            state->callbacks.erase(found);
        }
        callback.Release();
        object.Release();
    }
    // Lets COM unload add-in DLLs that have no live objects left.
    CoFreeUnusedLibraries();
    return S_OK;
}

// Gives copies of the records in load order, including add-ins that failed. The result is empty
// for an app that is not a simulator app.
std::vector<AddinRecord> Addins(IHostApp* app)
{
    std::vector<AddinRecord> out;
    if (auto state = detail::StateOf(app))
        for (const auto& addin : state->addins) out.push_back(addin.record);
    return out;
}

// Looks for itemName among the activated command groups that carry this cookie, taking the first
// match, and calls the item's callback method with no arguments on the add-in's callback object.
// ERROR_NOT_FOUND means no such item, and E_UNEXPECTED means no callback object is registered for
// the cookie.
HRESULT RunCommand(IHostApp* app, long cookie, const wchar_t* itemName)
{
    using namespace detail;
    auto state = StateOf(app);
    if (!state) return E_INVALIDARG;
    if (!itemName) return E_POINTER;
    std::wstring callbackName;
    bool found = false;
    for (const auto& group : state->groups) {
        if (group->view.cookie != cookie || !group->view.activated) continue;
        for (const auto& item : group->view.items) {
            if (item.name == itemName) {
                callbackName = item.callback;
                found = true;
                break;
            }
        }
        if (found) break;
    }
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    auto callback = state->callbacks.find(cookie);
    if (callback == state->callbacks.end() || !callback->second) return E_UNEXPECTED;
    // The local reference keeps the callback object alive even if the command removes it from the
    // callback map.
    CComPtr<IDispatch> target = callback->second;  // kept while the command runs
    return CallByName(target, callbackName, nullptr, 0);
}

// Picks the first Save-As type registered for the active document's type whose extension matches
// the path's, ignoring case, and calls its callback with the path as one BSTR argument. For
// example, "C:\\out\\Model.STEP" on a part document matches a type with docType 1 and extension
// "step".
HRESULT RunSaveAs(IHostApp* app, const wchar_t* path)
{
    using namespace detail;
    auto state = StateOf(app);
    if (!state) return E_INVALIDARG;
    if (!path) return E_POINTER;
    CComPtr<IHostModelDoc> doc = ActiveDocumentOf(app);
    if (!doc) return E_UNEXPECTED;
    const long docType = DocumentType(doc);
    // The document is needed only for its type, so it is released before the callback runs.
    doc.Release();

    const std::wstring extension = ExtensionOf(path);
    const SaveAsTypeView* chosen = nullptr;
    for (const auto& type : state->saveAsTypes) {
        if (type.docType == docType && !extension.empty() && SameTextIgnoringCase(type.extension, extension)) {
            chosen = &type;
            break;
        }
    }
    if (!chosen) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // The cookie and callback name are copied because chosen points into saveAsTypes, which the
    // callback may change.
    const long cookie = chosen->cookie;
    const std::wstring callbackName = chosen->callback;
    auto callback = state->callbacks.find(cookie);
    if (callback == state->callbacks.end() || !callback->second) return E_UNEXPECTED;
    CComPtr<IDispatch> target = callback->second;

    VariantHolder argument;
    argument.value.vt = VT_BSTR;
    argument.value.bstrVal = SysAllocString(path);
    // E_OUTOFMEMORY is returned when the path cannot be made into a BSTR.
    if (!argument.value.bstrVal) return E_OUTOFMEMORY;
    return CallByName(target, callbackName, &argument.value, 1);
}

}  // namespace hostsim
