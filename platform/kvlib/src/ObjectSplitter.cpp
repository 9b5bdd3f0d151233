#include "ObjectSplitter.h"

namespace kv3ds {

namespace {

bool IsQuad(const ON_MeshFace& f) { return f.vi[2] != f.vi[3]; }

void Triangle(const ON_MeshFace& f, int half, int t[3])
{
    t[0] = f.vi[0];
    t[1] = f.vi[half ? 2 : 1];
    t[2] = f.vi[half ? 3 : 2];
}

} // namespace

ObjectSplitter::ObjectSplitter(const ON_Mesh& mesh, size_t triangles)
    : m_mesh(mesh),
      m_triangles(triangles),
      m_fits(mesh.m_V.Count() <= kMaxObjectCount && triangles <= size_t(kMaxObjectCount))
{
}

bool ObjectSplitter::Next(MeshPart& part)
{
    part.vertices.clear();
    part.corners.clear();
    const int faceCount = m_mesh.m_F.Count();
    if (m_face >= faceCount) return false;

    if (m_fits) {
        part.whole = true;
        part.triangles = m_triangles;
        m_face = faceCount;
        return true;
    }

    part.whole = false;
    if (m_local.empty()) m_local.assign(static_cast<size_t>(m_mesh.m_V.Count()), -1);
    const size_t limit = kMaxObjectCount;
    part.vertices.resize(limit);
    part.corners.resize(limit * 3);
    int* vertices = part.vertices.data();
    uint16_t* corners = part.corners.data();
    int* local = m_local.data();
    const ON_MeshFace* faces = m_mesh.m_F.Array();
    size_t nv = 0, nt = 0;
    while (m_face < faceCount && nt < limit) {
        const ON_MeshFace& f = faces[m_face];
        int t[3];
        Triangle(f, m_half, t);
        if (nv + 3 > limit) {
            // Near the limit: take the triangle only if its new vertices still fit.
            size_t added = 0;
            for (int k = 0; k < 3; ++k) {
                bool repeat = (k > 0 && t[k] == t[0]) || (k > 1 && t[k] == t[1]);
                if (!repeat && local[t[k]] < 0) ++added;
            }
            if (nv + added > limit) break;
        }
        for (int k = 0; k < 3; ++k) {
            int& l = local[t[k]];
            if (l < 0) {
                l = static_cast<int>(nv);
                vertices[nv++] = t[k];
            }
            corners[3 * nt + k] = static_cast<uint16_t>(l);
        }
        ++nt;
        if (IsQuad(f) && m_half == 0) {
            m_half = 1;
        } else {
            m_half = 0;
            ++m_face;
        }
    }
    part.vertices.resize(nv);
    part.corners.resize(nt * 3);
    for (int v : part.vertices) local[v] = -1;
    part.triangles = nt;
    return nt > 0;
}

} // namespace kv3ds
