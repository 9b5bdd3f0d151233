// A small recording host for the add-in tests: the host application with its event
// connection point, the command manager, command groups, tabs and tab boxes. Every call the
// add-in makes is written to the call log in order; every object counts its references, and
// the live ones can be listed, so a test sees what the add-in still holds.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "atlmfc/comptr.h"
#include "hostapi.h"
#include "server_support.h"

namespace fakehost {

struct HostOptions
{
    bool giveCommandManager = true;
    bool giveGroup = true;
    bool giveTabs = true;
    bool giveBoxes = true;
    // Document types for which the host already holds a tab named "Meshvane".
    std::set<long> existingTabs;
    // The revision text; no text at all when hasRevision is false.
    bool hasRevision = true;
    std::wstring revision = L"21.0.0";
    HRESULT adviseResult = S_OK;
    HRESULT unadviseResult = S_OK;
    bool hasActiveDocument = false;
};

// What a group's icon setter found at the path while it was called.
struct IconCall
{
    std::wstring setter;
    std::wstring path;
    bool existed = false;
    bool valid = false;
    addintest::Picture picture;
    std::string why;
};

// The host's shared state: options, the call log and everything the host itself holds.
struct HostState
{
    HostOptions options;
    std::vector<std::wstring> calls;
    std::vector<IconCall> icons;

    CComPtr<IDispatch> callback;
    long callbackModuleInstance = 0;
    std::map<DWORD, CComPtr<IDispatch>> sinks;
    DWORD lastCookie = 0;
    DWORD nextCookie = 0x51;

    CComPtr<IHostCommandManager> manager;
    std::map<long, CComPtr<IHostCommandGroup>> groups;
    std::vector<std::pair<long, CComPtr<IHostCommandTab>>> tabs;

    void Log(const std::wstring& call) { calls.push_back(call); }
    // Drops every reference the host holds (callback, sinks, manager, groups, tabs).
    void Forget();
    // Fires an event on every advised sink: each sink's answer, in cookie order.
    std::vector<HRESULT> Fire(DISPID id, std::vector<VARIANT> args);
};

// The live fake objects, by name, with their reference counts.
std::map<std::wstring, LONG> LiveObjects();
std::string DescribeLive();

// A new host application object (one reference, for the caller) on `state`, which must
// outlive it. Tabs for options.existingTabs are made at once.
CComPtr<IHostApp> NewHost(HostState& state);

// An automation object that is not a host application (answers IDispatch only).
CComPtr<IDispatch> NewStranger();

// Joins calls for a failure message.
std::string Describe(const std::vector<std::wstring>& calls);

}  // namespace fakehost
