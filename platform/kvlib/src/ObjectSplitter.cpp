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
    part.vertices.reserve(kMaxObjectCount);
    part.corners.reserve(size_t(kMaxObjectCount) * 3);
    while (m_face < faceCount && part.corners.size() < size_t(kMaxObjectCount) * 3) {
        const ON_MeshFace& f = m_mesh.m_F[m_face];
        int t[3];
        Triangle(f, m_half, t);
        size_t added = 0;
        for (int k = 0; k < 3; ++k) {
            bool repeat = (k > 0 && t[k] == t[0]) || (k > 1 && t[k] == t[1]);
            if (!repeat && m_local[t[k]] < 0) ++added;
        }
        if (part.vertices.size() + added > size_t(kMaxObjectCount)) break;
        for (int k = 0; k < 3; ++k) {
            int& local = m_local[t[k]];
            if (local < 0) {
                local = static_cast<int>(part.vertices.size());
                part.vertices.push_back(t[k]);
            }
            part.corners.push_back(static_cast<uint16_t>(local));
        }
        if (IsQuad(f) && m_half == 0) {
            m_half = 1;
        } else {
            m_half = 0;
            ++m_face;
        }
    }
    for (int v : part.vertices) m_local[v] = -1;
    part.triangles = part.corners.size() / 3;
    return part.triangles > 0;
}

} // namespace kv3ds
