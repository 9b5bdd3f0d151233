// Shared helpers of the add-in COM server tests: the real Meshvane.dll, its registration,
// registry snapshots, temporary-folder listings and BMP files.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <string>
#include <vector>

#include "MyMeshvane.h"
#include "atlmfc/comptr.h"
#include "atlmfc/handles.h"

namespace addintest {

// The DLL under test as a Windows path (Z:\...).
std::wstring DllPath();
// The host simulator's type library (the host's event interface) as a Windows path.
std::wstring HostTypeLibPath();
// Registry form of a GUID, with braces.
std::wstring GuidText(REFGUID guid);
// Text of an HRESULT for failure messages.
std::string Hex(HRESULT hr);
std::string Narrow(const std::wstring& text);

// The DLL loaded into the test process once more (the same module COM loads), with its
// exports.
class ServerDll
{
public:
    ServerDll();
    ~ServerDll();
    ServerDll(const ServerDll&) = delete;
    ServerDll& operator=(const ServerDll&) = delete;

    HMODULE Module() const { return m_module; }
    HRESULT CanUnloadNow() const;
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
    HRESULT Register() const;
    HRESULT Unregister() const;

private:
    HMODULE m_module = nullptr;
};

// Runs "regsvr32 <arguments>" as a child process; its exit code, or -1 when it did not start.
int RunRegsvr32(const std::wstring& arguments);

// COM initialised for the calling thread (apartment-threaded, as the host calls add-ins).
class ComApartment
{
public:
    ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The server registered for the length of a scope (through the loaded DLL), unregistered
// at its end.
class RegisteredServer
{
public:
    explicit RegisteredServer(const ServerDll& dll) : m_dll(dll), m_hr(dll.Register()) {}
    ~RegisteredServer() { m_dll.Unregister(); }
    RegisteredServer(const RegisteredServer&) = delete;
    RegisteredServer& operator=(const RegisteredServer&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    const ServerDll& m_dll;
    HRESULT m_hr;
};

// Every key and value below root\path, as "relative\key|value name" -> "type:data";
// a key is listed as "relative\key|" -> "(key)". Empty when the key does not exist.
typedef std::map<std::wstring, std::wstring> RegistrySnapshot;
RegistrySnapshot SnapshotKey(HKEY root, const std::wstring& path);
bool KeyExists(HKEY root, const std::wstring& path);
// A string value; `found` tells whether it exists as REG_SZ.
std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name, bool* found = nullptr);
std::string Describe(const RegistrySnapshot& snapshot);

// The user's temporary folder (with a trailing backslash) and the names of its "swt*.tmp"
// files.
std::wstring TempFolder();
std::vector<std::wstring> TempBitmapFiles();
bool FileExists(const std::wstring& path);
std::vector<unsigned char> ReadFileBytes(const std::wstring& path);

// A 24-bit bitmap: size and pixel rows, bottom-up, each row without its padding.
struct Picture
{
    long width = 0;
    long height = 0;
    std::vector<std::vector<unsigned char>> rows;
};
// The picture of a BMP file's bytes; `why` tells what is wrong when it is not a valid
// uncompressed 24-bit BMP.
bool ParseBmpFile(const std::vector<unsigned char>& bytes, Picture& picture, std::string& why);
// The picture of bitmap resource `id` of a module, read from the resource's own bytes.
bool ReadBitmapResource(HMODULE module, int id, Picture& picture, std::string& why);

// Replaces, for the length of a scope, what `module` calls for the function `function` that
// it imports from `dll`: the entry of the module's import address table. Fault injection for
// calls the module makes into the system.
class ImportPatch
{
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    bool Active() const { return m_slot != nullptr; }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

// Dispatch helpers.
HRESULT DispIdOf(IDispatch* object, const wchar_t* name, DISPID& id);
HRESULT InvokeByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args, VARIANT* result = nullptr);

}  // namespace addintest
