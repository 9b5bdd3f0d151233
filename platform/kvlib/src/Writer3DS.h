// Writes the meshes as a 3D Studio file.
#pragma once

#include "opennurbs.h"

#include <string>

namespace kv3ds {

// Checks every mesh, then streams the file into a temporary file beside path that replaces
// path once it is complete. False with a text in error when the list cannot be written
// faithfully (nothing to write, a coordinate that is not finite, a face index out of range, a
// file beyond the format's 4 GB) or the file cannot be written; an existing file at path is
// then left as it was.
bool WriteFile3DS(const ON_ClassArray<ON_Mesh>& meshes, const std::wstring& path, std::wstring& error);

} // namespace kv3ds
