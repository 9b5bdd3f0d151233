// Registration of the host's type library under LIBID_SldWorks at the host's major version.
//
// Wine's LoadRegTypeLib(libid, major, minor) finds the path under
// HKCR\TypeLib\{libid}\<major>.<minor>\0\win64 (version numbers in hexadecimal, as
// RegisterTypeLib writes them: version 21.0 is the key "15.0"), loads the file and then refuses it
// (TYPE_E_LIBNOTREGISTERED) unless the file's own version has that major number and at least
// that minor number. hostapi.tlb is built as version 1.0, so the host registers a copy
// stamped with <major>.0: the version is one 32-bit field of the file header (major in the
// low word, minor in the high word) after the "MSFT" magic, the format version, the GUID
// offset, two locale ids and the variable flags, i.e. at byte 24.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "atlmfc/handles.h"
#include "hostsim/host.h"

namespace hostsim {
namespace {

const size_t kVersionOffset = 24;

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring LibraryKey() { return L"TypeLib\\" + GuidText(LIBID_SldWorks); }
// The registry spells a type library's version in hexadecimal: 21.0 is the key "15.0".
std::wstring VersionName(WORD major)
{
    wchar_t text[16] = {};
    swprintf(text, 16, L"%x.0", major);
    return text;
}

std::wstring CopyPath(WORD major)
{
    wchar_t temp[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(temp) + L"hostsim-SldWorks-" + std::to_wstring(major) + L".0.tlb";
}

HRESULT ReadFile(const wchar_t* path, std::vector<unsigned char>& bytes)
{
    FILE* raw = _wfopen(path, L"rb");
    if (!raw) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    unsigned char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    return ferror(file.get()) ? HRESULT_FROM_WIN32(ERROR_READ_FAULT) : S_OK;
}

HRESULT WriteFile(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    FILE* raw = _wfopen(path.c_str(), L"wb");
    if (!raw) return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    bool written = fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    written = fclose(file.release()) == 0 && written;
    return written ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT FromRegistry(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

}  // namespace

HRESULT RegisterHostTypeLibrary(const wchar_t* tlbPath, WORD major)
{
    if (!tlbPath || !*tlbPath) return E_INVALIDARG;
    std::vector<unsigned char> bytes;
    HRESULT hr = ReadFile(tlbPath, bytes);
    if (FAILED(hr)) return hr;
    if (bytes.size() < kVersionOffset + 4 || std::memcmp(bytes.data(), "MSFT", 4) != 0) return TYPE_E_INVDATAREAD;
    const DWORD version = major;  // minor 0 in the high word
    for (size_t i = 0; i < 4; ++i) bytes[kVersionOffset + i] = static_cast<unsigned char>(version >> (8 * i));

    const std::wstring copy = CopyPath(major);
    if (copy.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    hr = WriteFile(copy, bytes);
    if (FAILED(hr)) return hr;

    // The library's name as the file states it.
    std::wstring name = L"SldWorks";
    CComPtr<ITypeLib> library;
    hr = LoadTypeLibEx(copy.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    const bool stamped = attributes->wMajorVerNum == major && attributes->wMinorVerNum == 0 &&
                         IsEqualGUID(attributes->guid, LIBID_SldWorks);
    library->ReleaseTLibAttr(attributes);
    if (!stamped) return TYPE_E_INVDATAREAD;
    CComBSTR docString;
    if (SUCCEEDED(library->GetDocumentation(-1, nullptr, &docString, nullptr, nullptr)) && docString.Length())
        name = docString.m_str;
    library.Release();

    CRegKey versionKey;
    hr = FromRegistry(versionKey.Create(HKEY_CLASSES_ROOT, (LibraryKey() + L"\\" + VersionName(major)).c_str()));
    if (FAILED(hr)) return hr;
    hr = FromRegistry(versionKey.SetStringValue(nullptr, name.c_str()));
    if (FAILED(hr)) return hr;
    CRegKey flags;
    hr = FromRegistry(flags.Create(versionKey, L"FLAGS"));
    if (SUCCEEDED(hr)) hr = FromRegistry(flags.SetStringValue(nullptr, L"0"));
    if (FAILED(hr)) return hr;
    CRegKey win64;
    hr = FromRegistry(win64.Create(versionKey, L"0\\win64"));
    if (SUCCEEDED(hr)) hr = FromRegistry(win64.SetStringValue(nullptr, copy.c_str()));
    return hr;
}

HRESULT UnregisterHostTypeLibrary(WORD major)
{
    CRegKey libraryKey;
    LONG rc = libraryKey.Open(HKEY_CLASSES_ROOT, LibraryKey().c_str(), KEY_READ | KEY_WRITE);
    if (rc == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    rc = libraryKey.RecurseDeleteKey(VersionName(major).c_str());
    if (rc == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);

    DWORD subkeys = 0;
    rc = RegQueryInfoKeyW(libraryKey, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    libraryKey.Close();
    if (rc == ERROR_SUCCESS && subkeys == 0) {
        rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, LibraryKey().c_str());
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    // The copy goes with its registration; one still open elsewhere stays until the next run.
    const std::wstring copy = CopyPath(major);
    if (!copy.empty()) DeleteFileW(copy.c_str());
    return S_OK;
}

}  // namespace hostsim
