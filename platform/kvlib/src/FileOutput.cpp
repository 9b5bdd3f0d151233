#include "FileOutput.h"

#include <atlmfc/handles.h>

#include <windows.h>

#include <vector>

namespace kv3ds {

std::wstring WindowsErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (n && text) result.assign(text, n);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    wchar_t code_text[32];
    wsprintfW(code_text, L"Windows error %lu", code);
    if (result.empty()) result = code_text;
    else result += std::wstring(L" (") + code_text + L")";
    return result;
}

namespace {

// Deletes the temporary file unless the move over the target succeeded.
struct TemporaryFile
{
    std::wstring path;
    bool keep = false;
    ~TemporaryFile()
    {
        if (!path.empty() && !keep) DeleteFileW(path.c_str());
    }
};

std::wstring Failure(const std::wstring& what, const std::wstring& path, DWORD code)
{
    return what + L" " + path + L": " + WindowsErrorText(code);
}

} // namespace

bool WriteFileReplacing(const std::wstring& path, const uint8_t* data, size_t size, std::wstring& error)
{
    // The folder of the target, so that the final move stays on one volume.
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    std::vector<wchar_t> full(need + 1);
    wchar_t* namePart = nullptr;
    DWORD got = GetFullPathNameW(path.c_str(), need + 1, full.data(), &namePart);
    if (got == 0 || got > need || !namePart || !*namePart) {
        error = Failure(L"Unable to create the file", path,
                        got == 0 ? GetLastError() : DWORD(ERROR_INVALID_NAME));
        return false;
    }
    std::wstring folder(full.data(), namePart);
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }

    // A fresh file of a unique name: the name is taken by creating it.
    TemporaryFile temp;
    wchar_t tempName[MAX_PATH + 1];
    if (!GetTempFileNameW(folder.c_str(), L"~kv", 0, tempName)) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    temp.path = tempName;

    {
        CHandle file(CreateFileW(tempName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file.IsValid()) {
            error = Failure(L"Unable to create the file", path, GetLastError());
            return false;
        }
        size_t done = 0;
        while (done < size) {
            DWORD piece = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
            DWORD written = 0;
            if (!WriteFile(file, data + done, piece, &written, nullptr)) {
                error = Failure(L"Unable to write the file", path, GetLastError());
                return false;
            }
            if (written != piece) {
                error = Failure(L"Unable to write the file", path, ERROR_WRITE_FAULT);
                return false;
            }
            done += written;
        }
        if (!FlushFileBuffers(file)) {
            error = Failure(L"Unable to write the file", path, GetLastError());
            return false;
        }
        HANDLE h = file.Detach();
        if (!CloseHandle(h)) {
            error = Failure(L"Unable to write the file", path, GetLastError());
            return false;
        }
    }

    if (!MoveFileExW(tempName, full.data(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    temp.keep = true;
    return true;
}

} // namespace kv3ds
