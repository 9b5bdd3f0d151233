// Lays out the meshes as a 3D Studio file in memory.
#pragma once

#include "ChunkWriter.h"
#include "opennurbs.h"

#include <string>

namespace kv3ds {

// Checks every mesh and builds the whole file into out. False with a text in error when the
// list cannot be written faithfully (nothing to write, a coordinate that is not finite, a face
// index out of range, a file beyond the format's 4 GB).
bool BuildFile(const ON_ClassArray<ON_Mesh>& meshes, ByteBuffer& out, std::wstring& error);

} // namespace kv3ds
