// Puts a finished file in place without ever leaving a half-written one at the target.
#pragma once

#include <atlmfc/handles.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv3ds {

// A new file written beside its target under a temporary name; it takes the target's place
// only through Commit. Until then an existing target is left as it was, and a file that was
// not committed is closed and deleted when this object goes.
class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the empty temporary file in the folder of path. On failure error names the path
    // and the Windows reason.
    bool Create(const std::wstring& path, std::wstring& error);

    // Writes size bytes at offset. On failure sets code to the Windows error (never 0) and makes
    // no text, so that it can be called while a chunk closes; WriteFailure makes the text.
    bool WriteAt(uint64_t offset, const void* data, size_t size, unsigned long& code);
    std::wstring WriteFailure(unsigned long code) const;

    // Flushes the file to the disk, closes it and moves it over the target.
    bool Commit(std::wstring& error);

private:
    std::wstring m_path;  // the target as given, for messages
    std::wstring m_full;  // the target's full path
    std::wstring m_temp;  // the temporary file; empty once it was moved or before it exists
    CHandle m_file;
};

// The system's text for a Windows error code, without a trailing line break.
std::wstring WindowsErrorText(unsigned long code);

} // namespace kv3ds
