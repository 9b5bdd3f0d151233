// What the simulated host application keeps for the add-ins it hosts: command groups and
// tabs, Save-As file types, callback objects, event sinks and the loaded add-ins. The
// application object owns it; the command manager, group, tab and connection point objects
// share it, so none of them needs to hold the application (no reference cycles).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "hostsim/host.h"
#include "runtime.h"

namespace hostsim {
namespace detail {

struct GroupData {
    CommandGroupView view;
    bool deleted = false;
};

struct TabData {
    CommandTabView view;  // boxes kept in view.boxes, index = box number
};

struct HostState {
    std::vector<std::shared_ptr<GroupData>> groups;  // live ones only
    std::vector<std::shared_ptr<TabData>> tabs;
    std::vector<SaveAsTypeView> saveAsTypes;
    std::map<long, CComPtr<IDispatch>> callbacks;

    struct Sink {
        DWORD cookie;
        CComPtr<IDispatch> sink;
    };
    std::vector<Sink> sinks;
    DWORD nextSinkCookie = 1;

    long nextCommandId = 33001;
    long nextAddinCookie = 1;

    struct Addin {
        AddinRecord record;
        CComPtr<ISwAddin> object;
    };
    std::vector<Addin> addins;
};

// The state of a simulator application; NULL for any other object. (documents.cpp)
std::shared_ptr<HostState> StateOf(IHostApp* app);
// The active document without logging a call; NULL when none. (documents.cpp)
CComPtr<IHostModelDoc> ActiveDocumentOf(IHostApp* app);

// A command manager for the add-in with the cookie. (commands.cpp)
CComPtr<IHostCommandManager> MakeCommandManager(const std::shared_ptr<HostState>& state, long cookie);
// The connection point for DIID_IHostAppEvents of the application. (events.cpp)
CComPtr<IConnectionPoint> MakeEventConnectionPoint(IConnectionPointContainer* container,
                                                   const std::shared_ptr<HostState>& state);

// Text of a BSTR up to its first null (NULL: empty); plain wide strings work too.
inline std::wstring TextOf(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
// A VARIANT cleared when it goes.
struct VariantHolder {
    VARIANT value;
    VariantHolder() { VariantInit(&value); }
    ~VariantHolder() { VariantClear(&value); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
};

// Case-insensitive comparison of two texts (ordinal, as the file system compares names).
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace detail
}  // namespace hostsim
