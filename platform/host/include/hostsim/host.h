// The host side of the simulator: what add-ins put into the host (command groups, command
// tabs, Save-As file types, callback objects), the application's events, the host's type
// library, and loading, running and unloading add-ins the way the CAD host does.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atlmfc/comptr.h"
#include "hostapi.h"

namespace hostsim {

// ---- read-only views of what add-ins gave the host ---------------------------------

// A picture the host read when an icon setter named its file. The host reads the file
// during the call, so the add-in may delete it afterwards.
struct IconView {
    std::wstring path;          // as given (may be empty)
    bool read = false;          // the file could be opened and read
    size_t bytes = 0;           // its size
    bool validBitmap = false;   // a well-formed BMP file (headers, sizes and pixel data fit)
    long width = 0;             // when valid
    long height = 0;            // when valid (positive: bottom-up rows)
    int bitsPerPixel = 0;       // when valid
};

// One IHostCommandGroup::AppendCommandItem call, with all its arguments.
struct CommandItemView {
    std::wstring name;
    long position = 0;
    std::wstring hint;
    std::wstring tooltip;
    long imageIndex = 0;
    std::wstring callback;
    std::wstring enableMethod;
    long userId = 0;
    long options = 0;
    long index = 0;                  // what AppendCommandItem answered
    std::optional<long> commandId;   // given when the group is activated
};

struct CommandGroupView {
    long cookie = 0;  // the add-in's cookie (of the command manager that made it)
    long userId = 0;
    std::wstring title;
    std::wstring tooltip;
    std::wstring hint;
    long position = 0;
    std::optional<IconView> largeGroupIcon, smallGroupIcon, largeItemIcons, smallItemIcons;
    std::optional<long> groupOption;
    std::optional<long> toolbarShown;
    std::optional<long> menuShown;
    bool activated = false;
    std::vector<CommandItemView> items;
};

struct CommandTabBoxView {
    std::vector<long> commandIds;  // as given to AppendCommands, all calls in order
    std::vector<long> textStyles;
};

struct CommandTabView {
    long cookie = 0;   // the add-in that created it
    long docType = 0;  // 1 part, 2 assembly, 3 drawing
    std::wstring name;
    std::vector<CommandTabBoxView> boxes;
};

struct SaveAsTypeView {
    long cookie = 0;
    std::wstring callback;
    std::wstring description;
    std::wstring extension;  // as given when added
    long docType = 0;
};

// The command groups the host holds now (deleted ones are gone), in creation order.
std::vector<CommandGroupView> CommandGroups(IHostApp* app);
// The command tabs, in creation order. Tabs belong to the host: they outlive the group
// whose commands they show and the add-in that made them.
std::vector<CommandTabView> CommandTabs(IHostApp* app);
// The Save-As file types offered now, in the order they were added.
std::vector<SaveAsTypeView> SaveAsTypes(IHostApp* app);
// The object registered with IHostApp::RegisterCallbackObject for the cookie, or NULL.
CComPtr<IDispatch> CallbackObject(IHostApp* app, long cookie);

// Host rules, as the simulator keeps them:
// - IHostApp::ObtainCommandManager gives a manager for the cookie; command group user ids are
//   per cookie: a second NewCommandGroup with a user id in use replaces the older group.
// - Command ids are unique in the host and given to a group's items at ActivateGroup (and
//   to items appended later at once); GetItemCommandId before that is E_UNEXPECTED, an
//   index that names no item E_INVALIDARG.
// - Tab names are compared exactly, per document type and for all add-ins.
// - Save-As extensions are compared without regard to case; RemoveSaveAsFileType withdraws
//   every entry equal in cookie, callback, description, extension and document type.
// - IHostApp::RegisterCallbackObject keeps one object per cookie (a later one replaces it,
//   NULL withdraws it).

// ---- the application's events (connection point for DIID_IHostAppEvents) ------------

// One argument of an event, owned as a VARIANT.
class EventArg {
public:
    EventArg(const wchar_t* text);  // VT_BSTR (NULL: an empty BSTR)
    EventArg(long value);           // VT_I4
    EventArg(int value) : EventArg(static_cast<long>(value)) {}
    EventArg(IDispatch* object);    // VT_DISPATCH (holds a reference)
    EventArg(const EventArg& other);
    EventArg& operator=(const EventArg& other);
    ~EventArg();
    const VARIANT& Value() const { return m_value; }

private:
    VARIANT m_value;
};

// Invokes every advised sink's IDispatch::Invoke(event, DISPATCH_METHOD, args in the order
// given) and returns what each answered, in the order of advising.
std::vector<HRESULT> FireEventWith(IHostApp* app, DISPID event, const std::vector<EventArg>& args);
template <class... A>
std::vector<HRESULT> FireEvent(IHostApp* app, DISPID event, A&&... args)
{
    return FireEventWith(app, event, std::vector<EventArg>{EventArg(std::forward<A>(args))...});
}
// The number of sinks advised now.
long EventConnectionCount(IHostApp* app);

// ---- the host's type library --------------------------------------------------------

// Registers the host type library (the hostapi.tlb that platform/host builds) as
// LIBID_SldWorks at version <major>.0, the way the host does at start-up for its own major
// revision. Wine's LoadRegTypeLib refuses a file whose own version differs from the one
// asked for, so the simulator writes a copy of the file stamped with version <major>.0
// into the temporary folder ("hostsim-SldWorks-<major>.0.tlb") and registers that copy:
// HKCR\TypeLib\{LIBID_SldWorks}\<major>.0 (default: the library's help text), \0\win64
// (the copy's path) and \FLAGS ("0"). The registry spells versions in hexadecimal, as
// RegisterTypeLib does and LoadRegTypeLib reads them: version 21.0 is the key "15.0".
// Returns S_OK, or why it could not.
HRESULT RegisterHostTypeLibrary(const wchar_t* tlbPath, WORD major = 21);
// Removes that version's registration (and the library's key when no version is left) and
// deletes the copy. S_FALSE when that version was not registered.
HRESULT UnregisterHostTypeLibrary(WORD major = 21);

// ---- add-ins ----------------------------------------------------------------------

// What the host did with one add-in listed in the registry.
struct AddinRecord {
    std::wstring key;                         // the subkey name under HKLM\SOFTWARE\SolidWorks\AddIns
    CLSID clsid = CLSID_NULL;
    std::wstring title;                       // its "Title" value, if any
    long cookie = 0;                          // 0 when it was not created
    HRESULT created = E_FAIL;                 // CoCreateInstance (or CLSIDFromString)
    HRESULT connectResult = E_FAIL;           // ISwAddin::ConnectToHost
    VARIANT_BOOL connected = VARIANT_FALSE;
    bool loaded = false;                      // held by the host now
    std::optional<HRESULT> disconnectResult;  // ISwAddin::DisconnectFromHost, after unloading
    VARIANT_BOOL disconnected = VARIANT_FALSE;
};

// Reads HKLM\SOFTWARE\SolidWorks\AddIns (each subkey a {CLSID}), creates each add-in with
// CoCreateInstance(CLSCTX_INPROC_SERVER) for ISwAddin and calls ConnectToHost with the
// application's IDispatch and a fresh cookie. The caller has initialised COM. S_OK when every
// listed add-in was created and connected (S_OK with the flag true), S_FALSE when none is
// listed, otherwise the first failure (a connect that reports false: E_FAIL). Every add-in
// that was created is held, connected or not.
HRESULT LoadAddins(IHostApp* app);
// Calls DisconnectFromHost on every held add-in (last loaded first), forgets its callback
// object and releases it. The result of DisconnectFromHost is recorded, not judged (the host
// ignores it). S_OK; E_INVALIDARG for an object that is not a simulator application.
HRESULT UnloadAddins(IHostApp* app);
// Every add-in the host has seen, in loading order.
std::vector<AddinRecord> Addins(IHostApp* app);

// Runs the command item of that name (exact) of an activated group of the add-in: calls the
// item's callback by name on the add-in's callback object (GetIDsOfNames, then Invoke with no
// arguments). Returns the failure of either, HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when there
// is no such item, E_UNEXPECTED when the add-in registered no callback object.
HRESULT RunCommand(IHostApp* app, long cookie, const wchar_t* itemName);
// The host's Save As of the active document into `path`: the Save-As file type whose
// extension equals the path's (case-insensitively) for the active document's type gets its
// callback called with the path as a BSTR argument. E_UNEXPECTED without an active document
// or callback object, HRESULT_FROM_WIN32(ERROR_NOT_FOUND) without a matching file type,
// otherwise what GetIDsOfNames or Invoke answered.
HRESULT RunSaveAs(IHostApp* app, const wchar_t* path);

}  // namespace hostsim
