// Tessellation of one host body into one mesh.
#include <climits>
#include <new>
#include <vector>

#include "TVRSWON_internal.h"

namespace
{
constexpr int FloatsPerTriangle = 9;


// Appends every accepted triangle of one face to `mesh`. A face whose triangles cannot be
// had adds nothing.
void AddFaceTriangles(IHostFace* face, ON_Mesh& mesh)
{
    long count = 0;
    if (face->CountTessellationTriangles(&count) != S_OK)
        return;
    // Only counts whose buffer size fits the host's 32-bit arithmetic are read.
    if (count < 0 || count > INT_MAX / FloatsPerTriangle)
        return;

    std::vector<float> buffer;
    try {
        buffer.resize(static_cast<size_t>(count) * FloatsPerTriangle);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (face->ReadTessellationTriangles(VARIANT_FALSE, buffer.data()) != S_OK)
        return;

    const float* n = buffer.data();
    for (long t = 0; t < count; ++t, n += FloatsPerTriangle) {
        const ON_3dPoint a(static_cast<double>(n[0]), static_cast<double>(n[1]), static_cast<double>(n[2]));
        const ON_3dPoint b(static_cast<double>(n[3]), static_cast<double>(n[4]), static_cast<double>(n[5]));
        const ON_3dPoint c(static_cast<double>(n[6]), static_cast<double>(n[7]), static_cast<double>(n[8]));
        TVRSWON::AddTriangleToMesh(mesh, a, b, c);
    }
}
}

int TVRSWON::GetMeshFromBody(IHostBody* body, ON_Mesh& mesh)
{
    CComPtr<IHostFace> face;
    if (!body || body->GetStartFace(&face) != S_OK || !face) {
        SetLastErrorText(L"Unable to get first face of body");
        return 0;
    }

    ON_Mesh local;
    while (face) {
        AddFaceTriangles(face, local);
        CComPtr<IHostFace> following;
        if (FAILED(face->GetFollowingFace(&following)))
            following.Release();
        face = std::move(following);
    }

    local.CombineIdenticalVertices(true, true);
    if (!local.IsValid()) {
        SetLastErrorText(L"[TVRSWON::GetMeshFromBody] Invalid mesh");
        return 0;
    }
    mesh = std::move(local);
    return 1;
}

BOOL TVRSWON::AddTriangleToMesh(ON_Mesh& mesh, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    // The mesh keeps single precision: corners are stored and judged distinct as single-precision
    // points, so that two corners that only differ beyond it cannot make a degenerate face. The
    // float overload also keeps the mesh's double copy of each vertex equal to its float.
    ON_Mesh triangle(1, 3, false, false);
    triangle.SetVertex(0, ON_3fPoint(a));
    triangle.SetVertex(1, ON_3fPoint(b));
    triangle.SetVertex(2, ON_3fPoint(c));
    triangle.SetTriangle(0, 0, 1, 2);
    if (!triangle.Topology().IsValid())
        return FALSE;
    mesh.Append(triangle);
    return TRUE;
}
