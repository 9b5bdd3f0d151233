// Puts a finished file in place without ever leaving a half-written one at the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv3ds {

// Writes data to a new temporary file in the target's folder, flushes it and moves it over
// path. On failure the temporary file is deleted, an existing file at path is left as it was,
// and error receives a text naming the path and the Windows reason.
bool WriteFileReplacing(const std::wstring& path, const uint8_t* data, size_t size, std::wstring& error);

// The system's text for a Windows error code, without a trailing line break.
std::wstring WindowsErrorText(unsigned long code);

} // namespace kv3ds
