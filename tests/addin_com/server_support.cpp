/*
 * Test helpers for the add-in's COM server: they map Unix build paths of the DLL and host type
 * library onto a Z: drive, call the DLL's four standard exports directly or run regsvr32 in a
 * child process, and flatten registry trees into a map of "path|value name" to typed text. Further
 * helpers list temp bitmap files and decode bitmap files or bitmap resources into a Picture of
 * bottom-up 24-bit rows. ImportPatch redirects one entry of a 64-bit module's import table and
 * puts it back when destroyed. DispIdOf and InvokeByName look up and call IDispatch members by
 * name.
 */
#include "server_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace addintest {

namespace {

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    // Each byte is widened on its own and every '/' becomes '\', so "/build/Meshvane.dll" becomes
    // "Z:\build\Meshvane.dll".
    for (const char* c = unixPath; *c; ++c) path += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

// An export of the module as a function of type F.
template <class F>
F Export(HMODULE module, const char* name)
{
    // Going through a generic function pointer lets GetProcAddress's result convert to any
    // function type; the result is null when the export isn't there.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Copies sizeof(T) bytes in host order from offset at; memcpy avoids unaligned reads, and callers
// must check the bounds first.
template <class T>
T ReadLittle(const std::vector<unsigned char>& bytes, size_t at)
{
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// The picture from a BITMAPINFOHEADER at `at` followed (after `pixelsAt`) by the pixels.
bool ParseDib(const std::vector<unsigned char>& bytes, size_t at, size_t pixelsAt, Picture& picture,
              std::string& why)
{
    // Header sizes above sizeof(BITMAPINFOHEADER), as in the larger header versions, pass this
    // check; only the basic fields are read.
    if (bytes.size() < at + sizeof(BITMAPINFOHEADER)) {
        why = "too short for a bitmap header";
        return false;
    }
    BITMAPINFOHEADER header = ReadLittle<BITMAPINFOHEADER>(bytes, at);
    if (header.biSize < sizeof(BITMAPINFOHEADER)) {
        why = "header size " + std::to_string(header.biSize);
        return false;
    }
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biPlanes != 1) {
        why = "not an uncompressed 24-bit bitmap (bits " + std::to_string(header.biBitCount) + ", compression " +
              std::to_string(header.biCompression) + ")";
        return false;
    }
    if (header.biWidth <= 0 || header.biHeight == 0) {
        why = "bad size";
        return false;
    }
    picture.width = header.biWidth;
    // A negative height marks top-down row order; the picture keeps the absolute height.
    picture.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    // Rows are padded to a multiple of 4 bytes: width 5 gives rowBytes 15 and stride 16.
    const size_t stride = (rowBytes + 3) & ~static_cast<size_t>(3);
    if (bytes.size() < pixelsAt + stride * static_cast<size_t>(picture.height)) {
        why = "pixel data cut short";
        return false;
    }
    picture.rows.clear();
    for (long y = 0; y < picture.height; ++y) {
        // Rows bottom-up whatever the file's order.
        long stored = header.biHeight < 0 ? picture.height - 1 - y : y;
        const unsigned char* row = bytes.data() + pixelsAt + stride * static_cast<size_t>(stored);
        picture.rows.emplace_back(row, row + rowBytes);
    }
    return true;
}

// Owns a FindFirstFileW handle and closes it on scope exit unless it is invalid; copying is
// deleted so the handle is never closed twice.
class FindHandle
{
public:
    explicit FindHandle(HANDLE h) : m_h(h) {}
    ~FindHandle()
    {
        if (m_h != INVALID_HANDLE_VALUE) FindClose(m_h);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

void SnapshotInto(HKEY key, const std::wstring& relative, RegistrySnapshot& out)
{
    // Marks the key itself; a default value has an empty name and writes to this same entry,
    // replacing "(key)" with its data.
    out[relative + L"|"] = L"(key)";
    for (DWORD i = 0;; ++i) {
        // 16384 characters covers the registry's longest value name, so enumeration doesn't fail
        // on a long name.
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        DWORD size = 0;
        // The first call with null buffers only asks for the value's type and size; enumeration
        // ends at the first index that doesn't succeed.
        LONG rc = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) break;
        std::vector<BYTE> data(size + 2);
        nameLength = 16384;
        DWORD dataSize = size;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &dataSize);
        std::wstring text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // Strings are cut to the bytes returned and stripped of trailing NULs, so "Both"
            // stored with its terminator reads "sz:Both".
            text = L"sz:" + std::wstring(reinterpret_cast<const wchar_t*>(data.data()), dataSize / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
        } else if (type == REG_DWORD && dataSize == 4) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), 4);
            text = L"dword:" + std::to_wstring(number);
        } else {
            // Other types are recorded only by type number and byte count, so snapshots compare
            // their presence and size but not their content.
            text = L"type" + std::to_wstring(type) + L":" + std::to_wstring(dataSize) + L" bytes";
        }
        out[relative + L"|" + name] = text;
    }
    std::vector<std::wstring> children;
    // Subkey names are gathered first and the recursion comes afterwards; a subkey that can't be
    // opened for reading is left out silently.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name);
    }
    for (const std::wstring& child : children) {
        CRegKey sub;
        if (sub.Open(key, child.c_str(), KEY_READ) == ERROR_SUCCESS) SnapshotInto(sub, relative + L"\\" + child, out);
    }
}

}  // namespace

// Both paths come from build-time macros, so the tests load the DLL and type library that the
// build just produced.
std::wstring DllPath() { return WindowsPath(MESHVANE_DLL_UNIX_PATH); }
std::wstring HostTypeLibPath() { return WindowsPath(HOST_TLB_UNIX_PATH); }

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[64] = {};
    // The braced form, e.g. "{...}" of 38 characters plus terminator, fits the 64-character
    // buffer.
    StringFromGUID2(guid, text, 64);
    return text;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    // Eight upper-case hex digits, e.g. E_FAIL gives "0x80004005".
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string Narrow(const std::wstring& text)
{
    // The first call only measures the UTF-8 length; empty input or a failed conversion gives an
    // empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The DLL is loaded once on construction; m_module is null if loading fails, and the destructor
// frees only a loaded module.
ServerDll::ServerDll() : m_module(LoadLibraryW(DllPath().c_str())) {}

ServerDll::~ServerDll()
{
    if (m_module) FreeLibrary(m_module);
}

HRESULT ServerDll::CanUnloadNow() const
{
    // Each call looks the export up again; E_UNEXPECTED stands for a lookup that found nothing.
    auto fn = Export<HRESULT(WINAPI*)()>(m_module, "DllCanUnloadNow");
    return fn ? fn() : E_UNEXPECTED;
}

HRESULT ServerDll::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const
{
    auto fn = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(m_module, "DllGetClassObject");
    return fn ? fn(clsid, iid, out) : E_UNEXPECTED;
}

HRESULT ServerDll::Register() const
{
    auto fn = Export<HRESULT(WINAPI*)()>(m_module, "DllRegisterServer");
    return fn ? fn() : E_UNEXPECTED;
}

HRESULT ServerDll::Unregister() const
{
    auto fn = Export<HRESULT(WINAPI*)()>(m_module, "DllUnregisterServer");
    return fn ? fn() : E_UNEXPECTED;
}

int RunRegsvr32(const std::wstring& arguments)
{
    std::wstring command = L"regsvr32.exe " + arguments;
    // CreateProcessW may write to the command line, so it gets a writable copy ending in a NUL.
    std::vector<wchar_t> buffer(command.begin(), command.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    // Both handles are closed on every return path below.
    CHandle process(info.hProcess);
    CHandle thread(info.hThread);
    if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return -1;
    return static_cast<int>(code);
}

RegistrySnapshot SnapshotKey(HKEY root, const std::wstring& path)
{
    RegistrySnapshot out;
    CRegKey key;
    // A path that can't be opened gives an empty snapshot; entry names begin with path itself, not
    // with the root.
    if (key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS) SnapshotInto(key, path, out);
    return out;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    CRegKey key;
    return key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name, bool* found)
{
    // found stays false unless a REG_SZ value was read; any other type, or a missing key or value,
    // gives an empty string.
    if (found) *found = false;
    CRegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return std::wstring();
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::wstring();
    // One extra zeroed character guarantees a terminator even if the stored string lacks one; the
    // result stops at the first NUL.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::wstring();
    if (found) *found = true;
    return std::wstring(data.data());
}

std::string Describe(const RegistrySnapshot& snapshot)
{
    std::string out;
    // One indented "name = value" line per entry, used in failure messages.
    for (const auto& entry : snapshot) out += "  " + Narrow(entry.first) + " = " + Narrow(entry.second) + "\n";
    return out;
}

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    // GetTempPathW's result ends in a backslash, so callers append file names directly.
    GetTempPathW(MAX_PATH + 1, folder);
    return folder;
}

std::vector<std::wstring> TempBitmapFiles()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // Only bare file names are returned, sorted so two listings compare equal whatever order the
    // search gave them; no match gives an empty list.
    FindHandle find(FindFirstFileW((TempFolder() + L"swt*.tmp").c_str(), &data));
    if (find.get() == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(data.cFileName);
    } while (FindNextFileW(find.get(), &data));
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A directory by that name doesn't count.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<unsigned char> ReadFileBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    // Sharing read, write and delete lets a file still held open elsewhere be read.
    CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return bytes;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) return bytes;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // Any failure, including a short read, yields an empty vector, the same result as an empty
    // file.
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        bytes.clear();
    return bytes;
}

bool ParseBmpFile(const std::vector<unsigned char>& bytes, Picture& picture, std::string& why)
{
    if (bytes.size() < sizeof(BITMAPFILEHEADER)) {
        why = "file of " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    BITMAPFILEHEADER file = ReadLittle<BITMAPFILEHEADER>(bytes, 0);
    if (file.bfType != 0x4D42) {
        why = "no BM signature";
        return false;
    }
    // The size in the header must match the bytes exactly, so a truncated or padded file is
    // rejected.
    if (file.bfSize != bytes.size()) {
        why = "header gives " + std::to_string(file.bfSize) + " bytes, file has " + std::to_string(bytes.size());
        return false;
    }
    // The info header follows the 14-byte file header, and the pixels start at bfOffBits.
    return ParseDib(bytes, sizeof(BITMAPFILEHEADER), file.bfOffBits, picture, why);
}

bool ReadBitmapResource(HMODULE module, int id, Picture& picture, std::string& why)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (!data) {
        why = "no bitmap resource " + std::to_string(id);
        return false;
    }
    // Bitmap resources hold the info header without a file header, so parsing starts at offset 0.
    std::vector<unsigned char> bytes(data, data + SizeofResource(module, found));
    if (bytes.size() < sizeof(BITMAPINFOHEADER)) {
        why = "resource too short";
        return false;
    }
    BITMAPINFOHEADER header = ReadLittle<BITMAPINFOHEADER>(bytes, 0);
    // The pixels are taken to begin right after biSize bytes, where they lie when no color table
    // follows the header.
    return ParseDib(bytes, 0, header.biSize, picture, why);
}

namespace {

// Walks the in-memory import descriptors of a 64-bit image and returns the address of the slot the
// loader filled for dll!function, or null if the module is null, has no import directory, or has
// no such import.
void** FindImportSlot(HMODULE module, const char* dll, const char* function)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    if (!base) return nullptr;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d) {
        // The DLL name is compared case-insensitively; descriptors with no name table are skipped
        // because FirstThunk already holds addresses after loading.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
        const IMAGE_THUNK_DATA64* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA64* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal have no name to compare, so they are passed over while the slot
            // pointer still advances in step.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

bool WriteSlot(void** slot, void* value)
{
    DWORD old = 0;
    // The slot's page is made writable just for this write, and its old protection is put back
    // afterwards; a failure to restore isn't reported.
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
    *slot = value;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(void*), old, &ignored);
    return true;
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement)
{
    // If the slot isn't found or can't be written, nothing is recorded and the destructor does
    // nothing.
    void** slot = FindImportSlot(module, dll, function);
    if (!slot) return;
    // Only calls made through this module's import table reach the replacement; calls from other
    // modules or through GetProcAddress do not.
    void* original = *slot;
    if (!WriteSlot(slot, replacement)) return;
    m_slot = slot;
    m_original = original;
}

ImportPatch::~ImportPatch()
{
    if (m_slot) WriteSlot(m_slot, m_original);
}

HRESULT DispIdOf(IDispatch* object, const wchar_t* name, DISPID& id)
{
    // GetIDsOfNames takes a non-const name array, so a writable copy of the name is passed.
    std::wstring copy(name);
    LPOLESTR names[1] = {&copy[0]};
    // id reads DISPID_UNKNOWN unless the lookup writes a real one.
    id = DISPID_UNKNOWN;
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT InvokeByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args, VARIANT* result)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = DispIdOf(object, name, id);
    if (FAILED(hr)) return hr;
    // DISPPARAMS lists arguments from last to first, so the by-value copy is reversed and the
    // caller's order stays as written; the arguments aren't cleared here.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO exception = {};
    UINT argError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &exception, &argError);
    // The strings the server may have filled in the exception info are freed; SysFreeString does
    // nothing for ones left null.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

}  // namespace addintest
