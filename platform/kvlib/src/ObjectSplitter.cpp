/*
 * Cuts a mesh's faces into parts within the 65,535 point and face limits. The constructor decides
 * whether the whole mesh fits; if it does, Next returns it once as a whole part. Otherwise each
 * Next call resumes at m_face, with m_half marking a half-done quad. It maps mesh vertices to
 * part-local indices through m_local, and the entries it set are reset after each part.
 */
#include "ObjectSplitter.h"

#include <algorithm>

namespace kv3ds {

namespace {

// A triangle stores vi[3] equal to vi[2].
bool IsQuad(const ON_MeshFace& f) { return f.vi[2] != f.vi[3]; }

// Half 0 gives the corners 0,1,2 and half 1 gives 0,2,3, so a quad is split along its 0-2
// diagonal.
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
    part.points = 0;
    part.triangles = 0;
    const int faceCount = m_mesh.m_F.Count();
    if (m_face >= faceCount) return false;

    if (m_fits) {
        part.whole = true;
        part.points = size_t(m_mesh.m_V.Count());
        part.triangles = m_triangles;
        m_face = faceCount;
        return true;
    }

    part.whole = false;
    const size_t limit = kMaxObjectCount;
    if (!m_local) {
        const size_t vertexCount = size_t(m_mesh.m_V.Count());
        // Allocated once per splitter and kept all -1 between calls.
        m_local.reset(new int[vertexCount]);
        std::fill(m_local.get(), m_local.get() + vertexCount, -1);
    }
    if (!part.vertices) part.vertices.reset(new int[limit]);
    if (!part.faces) part.faces.reset(new uint16_t[limit * 4]);
    int* vertices = part.vertices.get();
    uint16_t* out = part.faces.get();
    int* local = m_local.get();
    const ON_MeshFace* faces = m_mesh.m_F.Array();
    // The position in locals: the stores below through int pointers could otherwise be
    // taken as changing the members.
    int face = m_face, half = m_half;
    size_t nv = 0, nt = 0;
    while (face < faceCount && nt < limit) {
        const ON_MeshFace& f = faces[face];
        int t[3];
        Triangle(f, half, t);
        // With nv = 65534, a triangle with two unseen vertices would reach 65536, so the part ends
        // before it; a vertex repeated within the triangle counts once.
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
            out[k] = static_cast<uint16_t>(l);
        }
        out[3] = kFaceFlags;
        out += 4;
        ++nt;
        if (IsQuad(f) && half == 0) {
            half = 1;
        } else {
            half = 0;
            ++face;
        }
    }
    m_face = face;
    m_half = half;
    // Only the entries this part set are reset, which costs nv steps rather than the whole vertex
    // count.
    for (size_t i = 0; i < nv; ++i) local[vertices[i]] = -1;
    part.points = nv;
    part.triangles = nt;
    return nt > 0;
}

} // namespace kv3ds
