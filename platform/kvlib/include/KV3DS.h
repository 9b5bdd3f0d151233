// KVLib: writes a list of meshes as a 3D Studio (.3ds) file.
#pragma once

#include "opennurbs.h"
#include <atlmfc/cstring.h>

class KV3DS
{
public:
    // Writes one object per mesh (a mesh beyond the format's 65,535 points or faces becomes
    // several objects) with one material per distinct colour. Returns non-zero when the whole
    // file is in place at path; zero on failure, with the reason in GetError(). A failed call
    // leaves an existing file at path unchanged.
    static int MeshTo3DS(const ON_ClassArray<ON_Mesh>& meshes, CString path);

    // The text of the last failure of MeshTo3DS, shared by the whole process.
    static CString GetError();
};
