// Mesh construction, copying, vertex and face setters, validity and appending.
#include "opennurbs_mesh.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Face indices read as unsigned, so negative ones count as out of range.
inline bool IndexInRange(int vi, int vertex_count) {
  return static_cast<unsigned int>(vi) < static_cast<unsigned int>(vertex_count);
}

// Corner coordinates are equal; NaN never equals anything, so NaN corners never coincide.
template <class P>
inline bool SameLocation(const P& a, const P& b) {
  // Because 0.0 == -0.0 is true, corners at +0 and -0 in the same coordinate do count as the same
  // location.
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The index-only face test (ON_MeshFace::IsValid), inlined where faces are set.
inline bool IndicesValid(const ON_MeshFace& f, int mesh_vertex_count) {
  // Example: {0,1,2,2} passes as a triangle, {0,1,2,0} fails, and {0,1,2,3} passes as a quad when
  // at least four vertices exist.
  const int* vi = f.vi;
  for (int k = 0; k < 4; ++k)
    if (vi[k] < 0 || vi[k] >= mesh_vertex_count) return false;
  if (vi[0] == vi[1] || vi[1] == vi[2] || vi[2] == vi[0]) return false;
  // A triangle is stored with vi[3] equal to vi[2]; otherwise the fourth index must differ from
  // the other three, and vi[2] is already excluded by the first test.
  return vi[2] == vi[3] || (vi[3] != vi[0] && vi[3] != vi[1]);
}

// Compares the corner coordinates, not the indices, so it reads V[vi[k]] and needs indices already
// checked to be in range. A triangle's repeated fourth corner is skipped.
template <class P>
bool FaceCornersDistinct(const ON_MeshFace& f, const P* V) {
  const P& a = V[f.vi[0]];
  const P& b = V[f.vi[1]];
  const P& c = V[f.vi[2]];
  if (SameLocation(a, b) || SameLocation(b, c) || SameLocation(c, a)) return false;
  if (f.vi[2] != f.vi[3]) {
    const P& d = V[f.vi[3]];
    if (SameLocation(a, d) || SameLocation(b, d) || SameLocation(c, d)) return false;
  }
  return true;
}

// The single value equals the rounded double; a NaN stored in both counts as in step.
inline bool FloatMatchesDouble(float f, double d) {
  // Rounds to float the same way a stored single would have been made. For example, 0.1 rounds to
  // 0.1f, which matches, while 0.1f widened and compared to 0.1 in double would not.
  const float r = static_cast<float>(d);
  return r == f || (std::isnan(r) && std::isnan(f));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ON_MeshFace

bool ON_MeshFace::IsValid(int mesh_vertex_count) const { return IndicesValid(*this, mesh_vertex_count); }

bool ON_MeshFace::IsValid(unsigned int mesh_vertex_count) const {
  // Face indices are int, so no valid index reaches INT_MAX; clamping larger unsigned counts keeps
  // the cast from turning negative.
  if (mesh_vertex_count > static_cast<unsigned int>(INT_MAX)) mesh_vertex_count = INT_MAX;
  return IsValid(static_cast<int>(mesh_vertex_count));
}

bool ON_MeshFace::IsValid(int mesh_vertex_count, const ON_3fPoint* V) const {
  // The index test runs first so that FaceCornersDistinct only reads inside V; a null V makes the
  // face invalid.
  return IsValid(mesh_vertex_count) && V != nullptr && FaceCornersDistinct(*this, V);
}

bool ON_MeshFace::IsValid(int mesh_vertex_count, const ON_3dPoint* V) const {
  return IsValid(mesh_vertex_count) && V != nullptr && FaceCornersDistinct(*this, V);
}

// Example: A=(0,0,0), B=(1,0,0), C=(0,1,0) gives a=0, b=0, c=1, so d=1 and the result is (0,0,1).
ON_3dVector ON_TriangleNormal(const ON_3dPoint& A, const ON_3dPoint& B, const ON_3dPoint& C) {
  // Cyclic form of (B-A)x(C-A), scaled by its largest component before unitizing.
  double a = B.y * (C.z - A.z) + C.y * (A.z - B.z) + A.y * (B.z - C.z);
  double b = B.z * (C.x - A.x) + C.z * (A.x - B.x) + A.z * (B.x - C.x);
  double c = B.x * (C.y - A.y) + C.x * (A.y - B.y) + A.x * (B.y - C.y);
  double d = std::fabs(a);
  if (std::fabs(b) > d) d = std::fabs(b);
  if (std::fabs(c) > d) d = std::fabs(c);
  // A zero, infinite or NaN largest component yields the zero vector. Dividing by d first keeps
  // the squares below from overflowing or underflowing.
  if (d > 0.0 && std::isfinite(d)) {
    a /= d;
    b /= d;
    c /= d;
    if (d > DBL_MIN) {
      d = std::sqrt(a * a + b * b + c * c);
      a /= d;
      b /= d;
      c /= d;
    }
    return ON_3dVector(a, b, c);
  }
  return ON_3dVector(0.0, 0.0, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Construction and copying

ON_Mesh::ON_Mesh() = default;

// Only capacities are reserved, and all counts stay zero. Normal and texture arrays get the vertex
// capacity only when asked for, and non-positive capacities reserve nothing.
ON_Mesh::ON_Mesh(int initial_face_array_capacity, int initial_vertex_array_capacity,
                 bool has_vertex_normals, bool has_texture_coordinates) {
  if (initial_vertex_array_capacity > 0) {
    const size_t vcap = static_cast<size_t>(initial_vertex_array_capacity);
    m_V.SetCapacity(vcap);
    if (has_vertex_normals) m_N.SetCapacity(vcap);
    if (has_texture_coordinates) m_T.SetCapacity(vcap);
  }
  if (initial_face_array_capacity > 0)
    m_F.SetCapacity(static_cast<size_t>(initial_face_array_capacity));
}

// CopyFrom copies the seven arrays but not m_top; Topology() rebuilds the cache because it checks
// that the cache belongs to this mesh.
ON_Mesh::ON_Mesh(const ON_Mesh& src) : ON_Geometry(src) { CopyFrom(src); }

ON_Mesh& ON_Mesh::operator=(const ON_Mesh& src) {
  if (this != &src) {
    // The old arrays and topology are released before the copy; the self-check keeps the source
    // from being destroyed first.
    Destroy();
    ON_Geometry::operator=(src);
    CopyFrom(src);
  }
  return *this;
}

// src is an lvalue here, so the base part is copied and only the arrays are moved.
ON_Mesh::ON_Mesh(ON_Mesh&& src) noexcept : ON_Geometry(src) { MoveFrom(src); }

ON_Mesh& ON_Mesh::operator=(ON_Mesh&& src) noexcept {
  if (this != &src) {
    Destroy();
    ON_Geometry::operator=(src);
    MoveFrom(src);
  }
  return *this;
}

ON_Mesh::~ON_Mesh() = default;

void ON_Mesh::CopyFrom(const ON_Mesh& src) {
  m_V = src.m_V;
  m_dV = src.m_dV;
  m_F = src.m_F;
  m_N = src.m_N;
  m_FN = src.m_FN;
  m_T = src.m_T;
  m_C = src.m_C;
}

void ON_Mesh::MoveFrom(ON_Mesh& src) noexcept {
  m_V = std::move(src.m_V);
  m_dV = std::move(src.m_dV);
  m_F = std::move(src.m_F);
  m_N = std::move(src.m_N);
  m_FN = std::move(src.m_FN);
  m_T = std::move(src.m_T);
  m_C = std::move(src.m_C);
  // The source's topology described arrays it no longer has, so it is destroyed.
  src.m_top.Destroy();
}

void ON_Mesh::Destroy() {
  m_top.Destroy();
  m_V.Destroy();
  m_dV.Destroy();
  m_F.Destroy();
  m_N.Destroy();
  m_FN.Destroy();
  m_T.Destroy();
  m_C.Destroy();
}

// ---------------------------------------------------------------------------------------------
// Counts and optional arrays

int ON_Mesh::TriangleCount() const {
  int n = 0;
  for (int i = 0; i < m_F.Count(); ++i)
    if (m_F[i].IsTriangle()) ++n;
  return n;
}

// Every face that is not a triangle counts as a quad.
int ON_Mesh::QuadCount() const { return m_F.Count() - TriangleCount(); }

bool ON_Mesh::HasVertexNormals() const {
  // An empty mesh reports no normals, even though both counts are then zero; the other Has tests
  // follow the same rule.
  return m_V.Count() > 0 && m_N.Count() == m_V.Count();
}

bool ON_Mesh::HasFaceNormals() const {
  return m_F.Count() > 0 && m_FN.Count() == m_F.Count();
}

bool ON_Mesh::HasTextureCoordinates() const {
  return m_V.Count() > 0 && m_T.Count() == m_V.Count();
}

bool ON_Mesh::HasVertexColors() const {
  return m_V.Count() > 0 && m_C.Count() == m_V.Count();
}

bool ON_Mesh::HasDoublePrecisionVertices() const {
  return m_V.Count() > 0 && m_dV.Count() == m_V.Count();
}

// Checks every vertex, so the cost grows with the vertex count; a NaN in both arrays still counts
// as matching.
bool ON_Mesh::HasSynchronizedDoubleAndSinglePrecisionVertices() const {
  const int n = m_V.Count();
  if (n <= 0 || m_dV.Count() != n) return false;
  const ON_3fPoint* V = m_V.Array();
  const ON_3dPoint* D = m_dV.Array();
  for (int i = 0; i < n; ++i) {
    if (!FloatMatchesDouble(V[i].x, D[i].x) || !FloatMatchesDouble(V[i].y, D[i].y) ||
        !FloatMatchesDouble(V[i].z, D[i].z))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Setters

bool ON_Mesh::SetVertex(int vertex_index, const ON_3dPoint& vertex_location) {
  const int n = m_V.Count();
  // An index equal to the count appends, and anything past it fails.
  if (vertex_index < 0 || vertex_index > n) return false;
  // Doubles are kept only when they were in step before the call. On a fresh mesh both counts are
  // 0, so each appended vertex also lands in m_dV.
  const bool track_doubles = (m_dV.Count() == n);
  const ON_3fPoint f(vertex_location);
  if (vertex_index == n) {
    m_V.Append(f);
    if (track_doubles) m_dV.Append(vertex_location);
  } else {
    m_V[vertex_index] = f;
    if (track_doubles) m_dV[vertex_index] = vertex_location;
  }
  return true;
}

bool ON_Mesh::SetVertex(int vertex_index, const ON_3fPoint& vertex_location) {
  const int n = m_V.Count();
  if (vertex_index < 0 || vertex_index > n) return false;
  const bool track_doubles = (m_dV.Count() == n);
  // The double is made where it is stored, so that no value waits across a growing append.
  if (vertex_index == n) {
    m_V.Append(vertex_location);
    if (track_doubles) m_dV.Append(ON_3dPoint(vertex_location));
  } else {
    m_V[vertex_index] = vertex_location;
    if (track_doubles) m_dV[vertex_index] = ON_3dPoint(vertex_location);
  }
  return true;
}

bool ON_Mesh::SetTriangle(int face_index, int a, int b, int c) {
  // Stored as a quad whose last two indices are both c.
  return SetQuad(face_index, a, b, c, c);
}

bool ON_Mesh::SetQuad(int face_index, int a, int b, int c, int d) {
  const int n = m_F.Count();
  if (face_index < 0 || face_index > n) return false;
  // A new face is appended when the index equals the count. The indices are stored even if they
  // fail the check, and the return value only reports that check.
  ON_MeshFace& f = (face_index == n) ? m_F.AppendNew() : m_F[face_index];
  f.vi[0] = a;
  f.vi[1] = b;
  f.vi[2] = c;
  f.vi[3] = d;
  // Checked against the current vertex count, so a face set before its vertices exist returns
  // false.
  return IndicesValid(f, m_V.Count());
}

// ---------------------------------------------------------------------------------------------
// Validity

bool ON_Mesh::IsValid(ON_TextLog*) const {
  const int vcount = m_V.Count();
  const int fcount = m_F.Count();
  const ON_MeshFace* F = m_F.Array();

  // Corrupt indices or a double array of a foreign size.
  for (int fi = 0; fi < fcount; ++fi)
    for (int k = 0; k < 4; ++k)
      if (!IndexInRange(F[fi].vi[k], vcount)) return false;
  // A non-empty double array must match the vertex count, checked before any other use of m_dV.
  if (m_dV.Count() != 0 && m_dV.Count() != vcount) return false;

  // Requires at least one face and three vertices.
  if (fcount < 1) return false;
  if (vcount < 3) return false;

  const bool use_doubles = m_dV.Count() > 0;
  // When doubles exist, each must equal its single rounded from it.
  if (use_doubles && !HasSynchronizedDoubleAndSinglePrecisionVertices()) return false;

  if (m_N.Count() != 0 && m_N.Count() != vcount) return false;
  if (m_T.Count() != 0 && m_T.Count() != vcount) return false;

  if (HasVertexNormals()) {
    const ON_3fVector* N = m_N.Array();
    for (int i = 0; i < vcount; ++i) {
      const double len2 = N[i].LengthSquared();
      // Requires a squared length in [0.985, 1.015]; the negated form also rejects NaN.
      if (!(len2 >= 0.985 && len2 <= 1.015)) return false;
    }
  }

  // Corners are compared in double when available, since distinct doubles can round to the same
  // float.
  if (use_doubles) {
    const ON_3dPoint* D = m_dV.Array();
    for (int fi = 0; fi < fcount; ++fi)
      if (!F[fi].IsValid(vcount, D)) return false;
  } else {
    const ON_3fPoint* V = m_V.Array();
    for (int fi = 0; fi < fcount; ++fi)
      if (!F[fi].IsValid(vcount, V)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Append

namespace {

// Appends to `target` the meshes source(0) ... source(count - 1), each null or with vertices.
template <class Source>
inline void AppendMeshes(ON_Mesh& target, int mesh_count, Source source) {
  // The target's doubles are taken as in step when their count matches; checking every
  // value of a large target on each append would make incremental building quadratic.
  // The target's counts are looked at first, so that the sources' doubles are only compared
  // with their singles when they can be kept.
  const int v0 = target.m_V.Count();
  // With no target vertices, the target's faces and optional arrays are left out of every keep
  // decision.
  const int f0_before = v0 == 0 ? 0 : target.m_F.Count();
  bool keep_n = v0 == 0 || target.m_N.Count() == v0;
  bool keep_t = v0 == 0 || target.m_T.Count() == v0;
  bool keep_c = v0 == 0 || target.m_C.Count() == v0;
  bool keep_dv = v0 == 0 || target.m_dV.Count() == v0;
  bool keep_fn = f0_before == 0 || target.m_FN.Count() == f0_before;

  // 64-bit totals let the check below catch counts that would exceed int.
  long long added_v = 0, added_f = 0;
  for (int i = 0; i < mesh_count; ++i) {
    const ON_Mesh* m = source(i);
    if (m == nullptr) continue;
    const int mv = m->m_V.Count();
    added_v += mv;
    added_f += m->m_F.Count();
    keep_n = keep_n && m->m_N.Count() == mv;
    keep_t = keep_t && m->m_T.Count() == mv;
    keep_c = keep_c && m->m_C.Count() == mv;
    keep_fn = keep_fn && m->m_FN.Count() == m->m_F.Count();
    keep_dv = keep_dv && m->HasSynchronizedDoubleAndSinglePrecisionVertices();
  }
  // Sources with no vertices come through as null, so this returns when nothing would be added.
  if (added_v == 0) return;

  // Faces of a target with no vertices have nothing to index, so they are dropped.
  if (v0 == 0) target.m_F.SetCount(0);  // faces without vertices are stray
  const int f0 = target.m_F.Count();
  // Example: with v0 = INT_MAX - 10 and 20 vertices added, the sum exceeds INT_MAX and this
  // throws.
  if (v0 + added_v > INT_MAX || f0 + added_f > INT_MAX) throw std::bad_alloc();

  // Trims a kept array to the target's count, which clears stale entries when that count is 0, or
  // frees it when any mesh lacks it.
  auto settle = [](auto& array, bool keep, int count) {
    if (keep)
      array.SetCount(count);
    else
      array.Destroy();
  };
  settle(target.m_N, keep_n, v0);
  settle(target.m_T, keep_t, v0);
  settle(target.m_C, keep_c, v0);
  settle(target.m_dV, keep_dv, v0);
  settle(target.m_FN, keep_fn, f0);

  const int fneeded = f0 + static_cast<int>(added_f);
  // Faces are written through a raw pointer beyond the count, so all the capacity must be reserved
  // here first.
  if (fneeded > target.m_F.Capacity()) {
    int cap = ON_ArrayDetail::GrowCapacity(f0, sizeof(ON_MeshFace));
    if (cap < fneeded) cap = fneeded;
    target.m_F.SetCapacity(static_cast<size_t>(cap));
  }

  for (int i = 0; i < mesh_count; ++i) {
    const ON_Mesh* m = source(i);
    if (m == nullptr) continue;
    const int mv = m->m_V.Count();
    // Source indices are shifted by the target's vertex count before this source's vertices.
    // Example: offset 100 maps vi 3 to 103.
    const unsigned int offset = static_cast<unsigned int>(target.m_V.Count());
    target.m_V.Append(mv, m->m_V.Array());
    if (keep_n) target.m_N.Append(mv, m->m_N.Array());
    if (keep_t) target.m_T.Append(mv, m->m_T.Array());
    if (keep_c) target.m_C.Append(mv, m->m_C.Array());
    if (keep_dv) target.m_dV.Append(mv, m->m_dV.Array());
    if (keep_fn) target.m_FN.Append(m->m_FN.Count(), m->m_FN.Array());

    const int mf = m->m_F.Count();
    const ON_MeshFace* src = m->m_F.Array();
    const int base = target.m_F.Count();
    ON_MeshFace* dst = target.m_F.Array() + base;
    for (int fi = 0; fi < mf; ++fi)
      for (int k = 0; k < 4; ++k)
        dst[fi].vi[k] = static_cast<int>(static_cast<unsigned int>(src[fi].vi[k]) + offset);
    // The count is raised only after the new faces are written into the reserved memory.
    target.m_F.SetCount(base + mf);
  }

  // Vertices and faces changed, so any cached topology is dropped.
  target.DestroyTopology();
}

}  // namespace

void ON_Mesh::Append(const ON_Mesh& mesh) {
  // Appending to itself goes through the array form, which reads from a copy.
  if (&mesh == this) {
    const ON_Mesh* p = &mesh;
    Append(1, &p);
    return;
  }
  AppendMeshes(*this, 1, [&mesh](int) { return mesh.m_V.Count() > 0 ? &mesh : nullptr; });
}

void ON_Mesh::Append(int mesh_count, const ON_Mesh* const* meshes) {
  if (mesh_count <= 0 || meshes == nullptr) return;

  // Appending a mesh to itself reads from a snapshot; no other append needs one, so the
  // snapshot (and the construction and destruction of a whole mesh) only exists then.
  const ON_Mesh* self = nullptr;
  std::unique_ptr<const ON_Mesh> snapshot;
  for (int i = 0; i < mesh_count; ++i) {
    // A snapshot is only needed when this mesh has vertices to append.
    if (meshes[i] == this && m_V.Count() > 0) {
      snapshot = std::make_unique<const ON_Mesh>(*this);
      self = snapshot.get();
      break;
    }
  }
  AppendMeshes(*this, mesh_count, [&](int i) -> const ON_Mesh* {
    const ON_Mesh* m = meshes[i];
    // When no snapshot was made, self stays null, so an empty self is skipped.
    if (m == this) m = self;
    return (m != nullptr && m->m_V.Count() > 0) ? m : nullptr;
  });
}

// ---------------------------------------------------------------------------------------------
// Normals

bool ON_Mesh::ComputeFaceNormals() {
  const int vcount = m_V.Count();
  const int fcount = m_F.Count();
  if (fcount <= 0) return false;
  // Face normals are sized to the face count, replacing any previous ones.
  m_FN.SetCapacity(static_cast<size_t>(fcount));
  m_FN.SetCount(fcount);
  // Doubles are used only when they match the singles.
  const bool use_doubles = HasSynchronizedDoubleAndSinglePrecisionVertices();
  bool all_ok = true;
  for (int fi = 0; fi < fcount; ++fi) {
    const ON_MeshFace& f = m_F[fi];
    ON_3dVector n(0.0, 0.0, 0.0);
    bool ok = true;
    // A face with an out-of-range index keeps the zero normal and makes the result false.
    for (int k = 0; k < 4; ++k) ok = ok && IndexInRange(f.vi[k], vcount);
    if (ok) {
      ON_3dPoint p[4];
      for (int k = 0; k < 4; ++k)
        p[k] = use_doubles ? m_dV[f.vi[k]] : ON_3dPoint(m_V[f.vi[k]]);
      // Cross product of the diagonals; for a triangle the same direction as (V1-V0)x(V2-V0).
      n = ON_CrossProduct(p[2] - p[0], p[3] - p[1]);
      ok = n.Unitize();
    }
    if (!ok) all_ok = false;
    // Failed faces still get a stored normal, which is zero when out of range, so m_FN stays in
    // step with m_F.
    m_FN[fi] = ON_3fVector(n);
  }
  return all_ok;
}

bool ON_Mesh::ComputeVertexNormals() {
  const int vcount = m_V.Count();
  const int fcount = m_F.Count();
  if (vcount <= 0 || fcount <= 0) return false;
  // Face normals are recomputed when missing or out of step.
  if (!HasFaceNormals()) ComputeFaceNormals();
  ON_SimpleArray<ON_3dVector> sum(static_cast<size_t>(vcount));
  sum.SetCount(vcount);
  sum.Zero();
  for (int fi = 0; fi < fcount; ++fi) {
    const ON_MeshFace& f = m_F[fi];
    const ON_3dVector fn(m_FN[fi]);
    // Counting a triangle's three corners keeps the repeated fourth index from adding its normal
    // twice.
    const int corners = f.IsTriangle() ? 3 : 4;
    for (int k = 0; k < corners; ++k)
      if (IndexInRange(f.vi[k], vcount)) sum[f.vi[k]] += fn;
  }
  m_N.SetCapacity(static_cast<size_t>(vcount));
  m_N.SetCount(vcount);
  bool all_ok = true;
  for (int i = 0; i < vcount; ++i) {
    // A vertex used by no face sums to zero, fails to unitize, and makes the result false.
    if (!sum[i].Unitize()) all_ok = false;
    m_N[i] = ON_3fVector(sum[i]);
  }
  return all_ok;
}

// ---------------------------------------------------------------------------------------------
// Topology cache

const ON_MeshTopology& ON_Mesh::Topology() const {
  // Rebuilt when not built or when built for another mesh object; the cache is otherwise reused.
  if (!(m_top.m_built && m_top.m_mesh == this)) m_top.Create(*this);
  return m_top;
}

void ON_Mesh::DestroyTopology() { m_top.Destroy(); }

bool ON_Mesh::TopologyExists() const { return m_top.m_built && m_top.m_mesh == this; }
