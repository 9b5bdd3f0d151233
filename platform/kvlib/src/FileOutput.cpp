/*
 * Writes a file under a temporary name in the target's folder and moves it over the target only in
 * Commit, so a failed or interrupted write never touches an existing target. Create resolves the
 * full path and makes the temporary file. WriteAt writes at explicit offsets, so a caller can
 * patch earlier bytes. Commit flushes, closes and renames. The destructor deletes any temporary
 * file that Commit did not move. Every failure becomes text that names the path and gives the
 * system's message.
 */
#include "FileOutput.h"

#include <windows.h>

#include <vector>

namespace kv3ds {

// The system allocates the message buffer, which is freed with LocalFree. The code is always
// appended, as in "text (Windows error 5)", and it stands alone when the system has no text.
std::wstring WindowsErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (n && text) result.assign(text, n);
    if (text) LocalFree(text);
    // System messages end in a line break, so it is trimmed to let the text sit inside a sentence.
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    wchar_t code_text[32];
    wsprintfW(code_text, L"Windows error %lu", code);
    if (result.empty()) result = code_text;
    else result += std::wstring(L" (") + code_text + L")";
    return result;
}

namespace {

std::wstring Failure(const std::wstring& what, const std::wstring& path, DWORD code)
{
    return what + L" " + path + L": " + WindowsErrorText(code);
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    m_file.Close();
    // The handle is closed first so that the file can be deleted; m_temp is non-empty only when
    // Commit did not move the file.
    if (!m_temp.empty()) DeleteFileW(m_temp.c_str());
}

bool ReplacingFile::Create(const std::wstring& path, std::wstring& error)
{
    m_path = path;
    // The folder of the target, so that the final move stays on one volume.
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    std::vector<wchar_t> full(need + 1);
    wchar_t* namePart = nullptr;
    DWORD got = GetFullPathNameW(path.c_str(), need + 1, full.data(), &namePart);
    // namePart is null or empty when path ends in a separator and so names no file; that case is
    // reported as an invalid name.
    if (got == 0 || got > need || !namePart || !*namePart) {
        error = Failure(L"Unable to create the file", path,
                        got == 0 ? GetLastError() : DWORD(ERROR_INVALID_NAME));
        return false;
    }
    m_full = full.data();
    // Everything before the file name, trailing separator included; its attributes are read only
    // to check that the folder exists.
    std::wstring folder(full.data(), namePart);
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }

    // A fresh file of a unique name: the name is taken by creating it.
    wchar_t tempName[MAX_PATH + 1];
    if (!GetTempFileNameW(folder.c_str(), L"~kv", 0, tempName)) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    m_temp = tempName;
    // GetTempFileNameW has already created the file, hence TRUNCATE_EXISTING and no sharing.
    // m_temp is set before this, so the destructor deletes the file even if this open fails.
    m_file.Attach(CreateFileW(tempName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_file.IsValid()) {
        error = Failure(L"Unable to create the file", path, GetLastError());
        return false;
    }
    return true;
}

bool ReplacingFile::WriteAt(uint64_t offset, const void* data, size_t size, unsigned long& code)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Every write names its offset, so writes that go back to an earlier place and writes
        // at the end need no file pointer.
        DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        OVERLAPPED at{};
        // An offset of 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(m_file, bytes, piece, &written, &at)) {
            code = GetLastError();
            // The code must never be 0, because ChunkWriter takes 0 to mean that nothing failed.
            if (code == 0) code = ERROR_WRITE_FAULT;
            return false;
        }
        if (written != piece) {
            code = ERROR_WRITE_FAULT;
            return false;
        }
        bytes += piece;
        offset += piece;
        size -= piece;
    }
    return true;
}

std::wstring ReplacingFile::WriteFailure(unsigned long code) const
{
    return Failure(L"Unable to write the file", m_path, code);
}

bool ReplacingFile::Commit(std::wstring& error)
{
    // The data is flushed before the rename so the target is replaced only by bytes that are on
    // the disk.
    if (!FlushFileBuffers(m_file)) {
        error = WriteFailure(GetLastError());
        return false;
    }
    if (!CloseHandle(m_file.Detach())) {
        error = WriteFailure(GetLastError());
        return false;
    }
    // On failure m_temp stays set, so the destructor deletes the temporary file and the target
    // keeps its old content.
    if (!MoveFileExW(m_temp.c_str(), m_full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = Failure(L"Unable to create the file", m_path, GetLastError());
        return false;
    }
    m_temp.clear();
    return true;
}

} // namespace kv3ds
