// Cuts a mesh into objects that fit the format's 16-bit point and face counts.
#pragma once

#include "opennurbs.h"

#include <cstdint>
#include <memory>

namespace kv3ds {

constexpr int kMaxObjectCount = 65535;  // points or faces in one object
constexpr uint16_t kFaceFlags = 0x7;    // all three edges of a face visible

// One object's share of a mesh.
struct MeshPart
{
    // true: the whole mesh, every vertex in its own order and every face (a quad as two
    // triangles); vertices and faces are then unused.
    bool whole = false;
    size_t points = 0;
    size_t triangles = 0;
    std::unique_ptr<int[]> vertices;   // the mesh's vertex indices in the part's order
    std::unique_ptr<uint16_t[]> faces; // per triangle three part-local indices and kFaceFlags,
                                       // as the face array holds them
};

// Hands out the parts of one mesh whose face indices are known to be in range. A mesh within
// the limits is one part holding all its vertices. A larger one is cut along its faces: each
// part takes the next triangles as long as their vertices fit, with its own re-based indices,
// so no face is lost, truncated or wrapped.
class ObjectSplitter
{
public:
    // triangles: how many triangles the mesh gives (a quad, vi[2] != vi[3], gives two).
    ObjectSplitter(const ON_Mesh& mesh, size_t triangles);

    // True when the mesh needs more than one object's limits.
    bool Splits() const { return !m_fits; }
    // Fills part with the next part; false when the mesh is used up.
    bool Next(MeshPart& part);

private:
    const ON_Mesh& m_mesh;
    size_t m_triangles;
    bool m_fits;
    int m_face = 0;          // next face
    int m_half = 0;          // 1: the second triangle of a quad is next
    std::unique_ptr<int[]> m_local;  // mesh vertex -> part-local index, -1 when not in the part
};

} // namespace kv3ds
