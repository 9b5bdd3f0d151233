// Tessellation of one host body into one mesh.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "TVRSWON_internal.h"
#include "opennurbs_parallel.h"

namespace
{
constexpr int FloatsPerTriangle = 9;

// Room for `triangles` more triangles of three fresh vertices each. A mesh of one face gets
// exactly what it needs; a mesh of many faces grows by half each time, so that its arrays are
// copied a bounded number of times.
void ReserveForTriangles(ON_Mesh& mesh, long triangles)
{
    auto reserve = [](auto& array, long long needed) {
        if (needed <= array.Capacity())
            return;
        const long long grown = static_cast<long long>(array.Capacity()) + array.Capacity() / 2;
        array.Reserve(static_cast<size_t>(needed > grown ? needed : grown));
    };
    reserve(mesh.m_V, mesh.m_V.Count() + 3LL * triangles);
    reserve(mesh.m_F, mesh.m_F.Count() + static_cast<long long>(triangles));
}

// Appends triangles [0, count) of `corners` (three corners a triangle) to `mesh` one by one.
// The double copies of the vertices are left out while collecting: every vertex is stored
// from single precision, so its double copy is the same number widened, made once at the end.
void AddTriangles(ON_Mesh& mesh, const ON_3fPoint* corners, long count)
{
    for (long t = 0; t < count; ++t) {
        const ON_3fPoint* p = corners + 3 * t;
        TVRSWON::AddTriangleToMesh(mesh, ON_3dPoint(p[0]), ON_3dPoint(p[1]), ON_3dPoint(p[2]));
        if (mesh.m_dV.Count() != 0)
            mesh.m_dV.Destroy();
    }
}

// A face of many triangles is appended in parts on several threads. Part k appends its
// triangles, one by one as always, to a mesh of its own whose vertex and face arrays are the
// window of the target's reserved room where its triangles' corners lie (a triangle never
// writes beyond its own corners); the parts are then closed up in order and their face
// indices moved on by the vertices before them, which is exactly what appending them one
// after the other gives. A part of fewer triangles does not pay for handing it out.
constexpr long TrianglesPerPart = 16384;

// A mesh that appends into a window of another mesh's room and never frees it.
struct WindowMesh {
    ON_Mesh mesh;
    WindowMesh(ON_3fPoint* vertices, int vertexRoom, ON_MeshFace* faces, int faceRoom)
    {
        mesh.m_V.SetArray(vertices, 0, vertexRoom);
        mesh.m_F.SetArray(faces, 0, faceRoom);
    }
    ~WindowMesh()
    {
        mesh.m_V.KeepArray();
        mesh.m_F.KeepArray();
    }
    WindowMesh(const WindowMesh&) = delete;
    WindowMesh& operator=(const WindowMesh&) = delete;
};

// Whether appending to `mesh` changes nothing but its vertices, faces and topology: the parts
// then give the same mesh.
bool AppendsOnlyVerticesAndFaces(const ON_Mesh& mesh)
{
    return mesh.m_dV.Count() == 0 && mesh.m_N.Count() == 0 && mesh.m_T.Count() == 0 && mesh.m_C.Count() == 0
           && mesh.m_FN.Count() == 0 && (mesh.m_V.Count() > 0 || mesh.m_F.Count() == 0);
}

// `corners` lies in the room reserved behind the mesh's vertices (AddFaceTriangles).
void AddTrianglesInParts(ON_Mesh& mesh, ON_3fPoint* corners, long count)
{
    const unsigned parts = static_cast<unsigned>(
        std::min<long>(static_cast<long>(ON_Internal::ParallelParts()), count / TrianglesPerPart));
    if (parts < 2 || !AppendsOnlyVerticesAndFaces(mesh)) {
        AddTriangles(mesh, corners, count);
        return;
    }
    struct Part {
        long first = 0;
        long count = 0;
        int vertices = 0;  // appended
        int faces = 0;
    };
    std::vector<Part> split(parts);
    for (unsigned k = 0; k < parts; ++k) {
        split[k].first = count * k / parts;
        split[k].count = count * (k + 1) / parts - split[k].first;
    }
    const int v0 = mesh.m_V.Count();
    const int f0 = mesh.m_F.Count();
    ON_MeshFace* const faceRoom = mesh.m_F.Array() + f0;
    ON_Internal::RunParts(parts, [&](unsigned k) {
        Part& part = split[k];
        ON_3fPoint* own = corners + 3 * part.first;
        WindowMesh window(own, static_cast<int>(3 * part.count), faceRoom + part.first, static_cast<int>(part.count));
        AddTriangles(window.mesh, own, part.count);
        part.vertices = window.mesh.m_V.Count();
        part.faces = window.mesh.m_F.Count();
    });

    ON_3fPoint* const V = mesh.m_V.Array();
    ON_MeshFace* const F = mesh.m_F.Array();
    int v = v0, f = f0;
    for (const Part& part : split) {
        const ON_3fPoint* vertices = corners + 3 * part.first;
        if (vertices != V + v)
            std::memmove(V + v, vertices, sizeof(ON_3fPoint) * static_cast<size_t>(part.vertices));
        const ON_MeshFace* faces = faceRoom + part.first;
        if (faces != F + f)
            std::memmove(F + f, faces, sizeof(ON_MeshFace) * static_cast<size_t>(part.faces));
        for (int i = f; i < f + part.faces; ++i)
            for (int& index : F[i].vi)
                index += v;
        v += part.vertices;
        f += part.faces;
    }
    mesh.m_V.SetCount(v);
    mesh.m_F.SetCount(f);
    mesh.DestroyTopology();
}

// Appends every accepted triangle of one face to `mesh`. A face whose triangles cannot be
// had adds nothing. Memory that cannot be allocated ends the extraction (std::bad_alloc), so
// that a body is never written with a face missing.
void AddFaceTriangles(IHostFace* face, ON_Mesh& mesh)
{
    long count = 0;
    if (face->CountTessellationTriangles(&count) != S_OK)
        return;
    // Only counts whose buffer size fits the host's 32-bit arithmetic are read.
    if (count < 0 || count > INT_MAX / FloatsPerTriangle)
        return;

    // The host's nine numbers of a triangle are its three corners in the layout of the mesh's
    // vertices, so the host fills the room reserved behind the mesh's vertices directly and no
    // buffer of its own is needed. Triangle t is read from vertex slots 3t to 3t + 2 behind the
    // old end; appending never writes beyond them, and the room is there already, so the
    // vertices move nowhere while the triangles are read.
    static_assert(sizeof(ON_3fPoint) == 3 * sizeof(float), "a vertex is three floats");
    ReserveForTriangles(mesh, count);
    ON_3fPoint none;
    ON_3fPoint* const corners = count > 0 ? mesh.m_V.Array() + mesh.m_V.Count() : &none;
    if (face->ReadTessellationTriangles(VARIANT_FALSE, &corners->x) != S_OK)
        return;
    AddTrianglesInParts(mesh, corners, count);
}

bool IsFinite(const ON_3fPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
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
    // The double copy of each vertex: its single-precision position widened.
    const int vertexCount = local.m_V.Count();
    local.m_dV.SetCapacity(static_cast<size_t>(vertexCount));
    local.m_dV.SetCount(vertexCount);
    const ON_3fPoint* v = local.m_V.Array();
    ON_3dPoint* d = local.m_dV.Array();
    for (int i = 0; i < vertexCount; ++i)
        d[i] = ON_3dPoint(v[i]);
    mesh = std::move(local);
    return 1;
}

BOOL TVRSWON::AddTriangleToMesh(ON_Mesh& mesh, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    // The mesh keeps single precision: corners are stored and judged distinct as single-precision
    // points, so that two corners that only differ beyond it cannot make a degenerate face. The
    // float overload also keeps the mesh's double copy of each vertex equal to its float.
    // Corners that are not finite numbers cannot be told apart or merged reliably (NaN equals
    // nothing, not even itself): such a triangle is dropped like one with coincident corners.
    const ON_3fPoint fa(a), fb(b), fc(c);
    if (!IsFinite(fa) || !IsFinite(fb) || !IsFinite(fc))
        return FALSE;
    ON_Mesh triangle(1, 3, false, false);
    triangle.SetVertex(0, fa);
    triangle.SetVertex(1, fb);
    triangle.SetVertex(2, fc);
    triangle.SetTriangle(0, 0, 1, 2);
    if (!triangle.Topology().IsValid())
        return FALSE;
    mesh.Append(triangle);
    return TRUE;
}
