// Mesh topology: vertices grouped by exact location, edges from face sides, face edge lists.
#include "opennurbs_mesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "scratch.h"

using ON_ArrayDetail::LentStorage;
using ON_Internal::ScratchBuffer;

static_assert(sizeof(ON_3fPoint) == 3 * sizeof(float) && sizeof(ON_MeshFace) == 4 * sizeof(int),
              "the small topology keeps its mesh's vertices and faces as plain numbers");

namespace {

// One face side a->b, stored with its topological ends ordered.
struct Side {
  int lo;
  int hi;
  int face;
  int side;
};

inline bool SideLess(const Side& a, const Side& b) {
  if (a.lo != b.lo) return a.lo < b.lo;
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.face != b.face) return a.face < b.face;
  return a.side < b.side;
}

inline bool FaceIndicesInRange(const ON_MeshFace& f, int vertex_count) {
  for (int k = 0; k < 4; ++k)
    if (static_cast<unsigned int>(f.vi[k]) >= static_cast<unsigned int>(vertex_count))
      return false;
  return true;
}

// Groups vertex indices by exact location. order[] receives the indices sorted by location,
// ties by index.
template <class P>
void SortByLocation(const P* V, int n, int* order) {
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order, order + n, [V](int a, int b) {
    if (ON_Internal::PointLess(V[a], V[b])) return true;
    if (ON_Internal::PointLess(V[b], V[a])) return false;
    return a < b;
  });
}

template <class P>
int AssignTopVertices(const P* V, int n, int* order, int* map) {
  SortByLocation(V, n, order);
  // Provisional group ids in sorted order, then renumber by each group's smallest vertex.
  ScratchBuffer<int, 64> group_of(static_cast<size_t>(n));
  int groups = 0;
  for (int s = 0; s < n; ++s) {
    if (s > 0 && ON_Internal::PointEqual(V[order[s - 1]], V[order[s]]))
      group_of[order[s]] = groups - 1;
    else
      group_of[order[s]] = groups++;
  }
  ScratchBuffer<int, 64> topv_of_group(static_cast<size_t>(groups));
  for (int g = 0; g < groups; ++g) topv_of_group[g] = -1;
  int next = 0;
  for (int i = 0; i < n; ++i) {
    int& t = topv_of_group[group_of[i]];
    if (t < 0) t = next++;
    map[i] = t;
  }
  return groups;
}

// The same grouping for a few vertices: each vertex joins the group of the first earlier vertex
// at its location. Locations with a NaN coordinate equal nothing and stay alone, as above.
// Every coordinate compared, without a branch for each.
template <class P>
inline bool SameFewLocation(const P& a, const P& b) {
  return (a.x == b.x) & (a.y == b.y) & (a.z == b.z);
}

template <class P>
[[gnu::noinline]] int AssignAnyFewTopVertices(const P* V, int n, int* map) {
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    int t = -1;
    for (int j = 0; j < i && t < 0; ++j)
      if (SameFewLocation(V[j], V[i])) t = map[j];
    map[i] = t < 0 ? groups++ : t;
  }
  return groups;
}

// The loop above written out for three vertices.
template <class P>
inline int AssignFewTopVertices(const P* V, int n, int* map) {
  if (n != 3) return AssignAnyFewTopVertices(V, n, map);
  const bool s01 = SameFewLocation(V[0], V[1]);
  const bool s02 = SameFewLocation(V[0], V[2]);
  const bool s12 = SameFewLocation(V[1], V[2]);
  map[0] = 0;
  map[1] = s01 ? 0 : 1;
  const int groups = s01 ? 1 : 2;
  map[2] = s02 ? 0 : s12 ? map[1] : groups;
  return (s02 || s12) ? groups : groups + 1;
}

// The grouping by the doubles of a mesh whose singles coincide somewhere, when the doubles
// are in step with them; else `topv_count`, the grouping by the singles, stands.
[[gnu::noinline]] int RegroupByDoubles(const ON_Mesh& mesh, int* map, int topv_count) {
  if (!mesh.HasSynchronizedDoubleAndSinglePrecisionVertices()) return topv_count;
  return AssignAnyFewTopVertices(mesh.m_dV.Array(), mesh.m_V.Count(), map);
}

// The bytes of `n` (at most N) elements copied and compared with fixed sizes, which the
// compiler turns into a few moves instead of library calls.
template <int N, class T>
void CopyFew(void* to, const T* from, int n) {
  if constexpr (N > 0) {
    if (n == N)
      std::memcpy(to, from, N * sizeof(T));
    else
      CopyFew<N - 1>(to, from, n);
  }
}

template <int N, class T>
bool SameFew(const void* a, const T* b, int n) {
  if constexpr (N > 0) {
    if (n == N) return std::memcmp(a, b, N * sizeof(T)) == 0;
    return SameFew<N - 1>(a, b, n);
  }
  return true;
}

}  // namespace

// Small topology buffers are handed from a destroyed topology to the next one built, so that
// building and dropping the topology of tiny meshes over and over does not allocate each time.
// One set is kept process-wide in a lock-free slot.
struct ON_MeshTopologyBuffers {
  ON_SimpleArray<int> map;
  ON_SimpleArray<ON_MeshTopologyVertex> topv;
  ON_SimpleArray<ON_MeshTopologyEdge> tope;
  ON_SimpleArray<ON_MeshTopologyFace> topf;
  ON_SimpleArray<int> pool;
};

namespace {

const int kSpareCapacityLimit = 256;  // elements per array worth keeping

std::atomic<ON_MeshTopologyBuffers*> g_spare_buffers{nullptr};

struct SpareBuffersRelease {
  ~SpareBuffersRelease() { delete g_spare_buffers.exchange(nullptr); }
} g_spare_buffers_release;

}  // namespace

ON_MeshTopology::~ON_MeshTopology() { Destroy(); }

void ON_MeshTopology::Destroy() {
  m_mesh = nullptr;
  m_built = false;
  if (m_uses_small) {
    // The arrays only view m_small; nothing else is held (m_shell is only kept while a
    // topology built in recycled buffers lives).
    LentStorage::TakeBack(m_topv_map);
    LentStorage::TakeBack(m_topv);
    LentStorage::TakeBack(m_tope);
    LentStorage::TakeBack(m_topf);
    LentStorage::TakeBack(m_index_pool);
    m_uses_small = false;
    return;
  }
  if (m_shell != nullptr || (m_topv_map.Capacity() | m_topv.Capacity() | m_tope.Capacity() |
                             m_topf.Capacity() | m_index_pool.Capacity()) != 0)
    ReleaseBuffers();
}

// Hands small buffers on (see ON_MeshTopologyBuffers) and frees the others.
void ON_MeshTopology::ReleaseBuffers() {
  const int caps[5] = {m_topv_map.Capacity(), m_topv.Capacity(), m_tope.Capacity(),
                       m_topf.Capacity(), m_index_pool.Capacity()};
  bool any = false, small = true;
  for (int c : caps) {
    any = any || c > 0;
    small = small && c <= kSpareCapacityLimit;
  }
  if (any && small) {
    if (m_shell == nullptr) m_shell = new (std::nothrow) ON_MeshTopologyBuffers;
    if (m_shell != nullptr) {
      m_topv_map.SetCount(0);
      m_topv.SetCount(0);
      m_tope.SetCount(0);
      m_topf.SetCount(0);
      m_index_pool.SetCount(0);
      m_shell->map = std::move(m_topv_map);
      m_shell->topv = std::move(m_topv);
      m_shell->tope = std::move(m_tope);
      m_shell->topf = std::move(m_topf);
      m_shell->pool = std::move(m_index_pool);
      ON_MeshTopologyBuffers* expected = nullptr;
      if (g_spare_buffers.compare_exchange_strong(expected, m_shell)) m_shell = nullptr;
    }
  }
  delete m_shell;  // a slot already filled: these buffers go
  m_shell = nullptr;
  m_topv_map.Destroy();
  m_topv.Destroy();
  m_tope.Destroy();
  m_topf.Destroy();
  m_index_pool.Destroy();
}

void ON_MeshTopology::ReuseSpareBuffers() {
  ON_MeshTopologyBuffers* spare = g_spare_buffers.exchange(nullptr);
  if (spare == nullptr) return;
  m_topv_map = std::move(spare->map);
  m_topv = std::move(spare->topv);
  m_tope = std::move(spare->tope);
  m_topf = std::move(spare->topf);
  m_index_pool = std::move(spare->pool);
  delete m_shell;
  m_shell = spare;
}

bool ON_MeshTopology::Create(const ON_Mesh& mesh) {
  Destroy();
  m_mesh = &mesh;
  const int n = mesh.m_V.Count();
  const int fcount = mesh.m_F.Count();
  if (n <= 0) return false;
  if (n <= kSmallVertices && fcount <= kSmallFaces)
    CreateSmall(mesh);
  else
    CreateLarge(mesh);
  return true;
}

void ON_MeshTopology::CreateLarge(const ON_Mesh& mesh) {
  const int n = mesh.m_V.Count();
  const int fcount = mesh.m_F.Count();
  ReuseSpareBuffers();

  // Topological vertices.
  m_topv_map.Reserve(static_cast<size_t>(n));
  m_topv_map.SetCount(n);
  int* map = m_topv_map.Array();
  int topv_count;
  {
    ScratchBuffer<int, 64> order(static_cast<size_t>(n));
    if (mesh.HasSynchronizedDoubleAndSinglePrecisionVertices())
      topv_count = AssignTopVertices(mesh.m_dV.Array(), n, order.data(), map);
    else
      topv_count = AssignTopVertices(mesh.m_V.Array(), n, order.data(), map);
  }

  // Face sides whose ends are distinct topological vertices.
  const ON_MeshFace* F = mesh.m_F.Array();
  const size_t max_sides = 4u * static_cast<size_t>(fcount);
  ScratchBuffer<Side, 64> sides(max_sides);
  int side_count = 0;
  for (int fi = 0; fi < fcount; ++fi) {
    const ON_MeshFace& f = F[fi];
    if (!FaceIndicesInRange(f, n)) continue;
    for (int k = 0; k < 4; ++k) {
      const int a = map[f.vi[k]];
      const int b = map[f.vi[(k + 1) & 3]];
      if (a == b) continue;
      sides[side_count++] = Side{a < b ? a : b, a < b ? b : a, fi, k};
    }
  }
  std::sort(sides.data(), sides.data() + side_count, SideLess);

  // Edges: one per distinct (lo, hi) pair, in ascending order.
  int edge_count = 0;
  for (int s = 0; s < side_count; ++s)
    if (s == 0 || sides[s].lo != sides[s - 1].lo || sides[s].hi != sides[s - 1].hi) ++edge_count;

  // One pool for all index lists: vertex lists, vertex edge lists, edge face lists.
  const size_t pool_size =
      static_cast<size_t>(n) + 2u * static_cast<size_t>(edge_count) + static_cast<size_t>(side_count);
  m_index_pool.Reserve(pool_size);
  m_index_pool.SetCount(static_cast<int>(pool_size));
  int* pool = m_index_pool.Array();
  int* vi_lists = pool;
  int* vertex_edge_lists = pool + n;
  int* edge_face_lists = vertex_edge_lists + 2 * edge_count;

  m_topv.Reserve(static_cast<size_t>(topv_count));
  m_topv.SetCount(topv_count);
  ON_MeshTopologyVertex* topv = m_topv.Array();
  for (int t = 0; t < topv_count; ++t) topv[t] = ON_MeshTopologyVertex{0, nullptr, 0, nullptr};
  for (int i = 0; i < n; ++i) ++topv[map[i]].m_v_count;
  {
    int offset = 0;
    for (int t = 0; t < topv_count; ++t) {
      topv[t].m_vi = vi_lists + offset;
      offset += topv[t].m_v_count;
      topv[t].m_v_count = 0;
    }
    for (int i = 0; i < n; ++i) {
      ON_MeshTopologyVertex& v = topv[map[i]];
      const_cast<int*>(v.m_vi)[v.m_v_count++] = i;
    }
  }

  m_tope.Reserve(static_cast<size_t>(edge_count));
  m_tope.SetCount(edge_count);
  ON_MeshTopologyEdge* tope = m_tope.Array();
  ScratchBuffer<int, 64> side_edge(max_sides);  // edge of side (face, k), or -1
  for (size_t s = 0; s < max_sides; ++s) side_edge[s] = -1;
  {
    int e = -1;
    for (int s = 0; s < side_count; ++s) {
      const Side& sd = sides[s];
      if (s == 0 || sd.lo != sides[s - 1].lo || sd.hi != sides[s - 1].hi) {
        ++e;
        tope[e].m_topvi[0] = sd.lo;
        tope[e].m_topvi[1] = sd.hi;
        tope[e].m_topf_count = 0;
        tope[e].m_topfi = edge_face_lists + s;
        ++topv[sd.lo].m_tope_count;
        ++topv[sd.hi].m_tope_count;
      }
      edge_face_lists[s] = sd.face;
      ++tope[e].m_topf_count;
      side_edge[4u * static_cast<size_t>(sd.face) + static_cast<size_t>(sd.side)] = e;
    }
  }

  // Incident edges of each vertex, ascending.
  {
    int offset = 0;
    for (int t = 0; t < topv_count; ++t) {
      topv[t].m_topei = vertex_edge_lists + offset;
      offset += topv[t].m_tope_count;
      topv[t].m_tope_count = 0;
    }
    for (int e = 0; e < edge_count; ++e) {
      for (int end = 0; end < 2; ++end) {
        ON_MeshTopologyVertex& v = topv[tope[e].m_topvi[end]];
        const_cast<int*>(v.m_topei)[v.m_tope_count++] = e;
      }
    }
  }

  // Face edges: m_topei[k] is the edge of side (k+3)%4, which ends at corner k.
  m_topf.Reserve(static_cast<size_t>(fcount));
  m_topf.SetCount(fcount);
  ON_MeshTopologyFace* topf = m_topf.Array();
  for (int fi = 0; fi < fcount; ++fi) {
    ON_MeshTopologyFace& tf = topf[fi];
    const ON_MeshFace& f = F[fi];
    const int* se = &side_edge[4u * static_cast<size_t>(fi)];
    const bool triangle = f.vi[2] == f.vi[3];
    int ei[4] = {se[3], se[0], se[1], se[2]};
    if (triangle) ei[3] = ei[2];
    bool good = ei[0] >= 0 && ei[1] >= 0 && ei[2] >= 0 && ei[0] != ei[1] && ei[1] != ei[2] &&
                ei[0] != ei[2];
    if (good && !triangle)
      good = ei[3] >= 0 && ei[3] != ei[0] && ei[3] != ei[1] && ei[3] != ei[2];
    if (!good) {
      for (int k = 0; k < 4; ++k) {
        tf.m_topei[k] = 0;
        tf.m_reve[k] = 0;
      }
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      tf.m_topei[k] = ei[k];
      const int from = map[f.vi[(k + 3) & 3]];
      tf.m_reve[k] = (tope[ei[k]].m_topvi[0] == from) ? 0 : 1;
    }
    if (triangle) tf.m_reve[3] = tf.m_reve[2];
  }

  m_built = true;
}

// The topology of a mesh of at most kSmallVertices vertices and kSmallFaces faces, in m_small:
// the same lists in the same order as Create builds them for any mesh, found with a few local
// counts instead of sorting.
void ON_MeshTopology::CreateSmall(const ON_Mesh& mesh) {
  const int n = mesh.m_V.Count();
  const int fcount = mesh.m_F.Count();
  const ON_MeshFace* F = mesh.m_F.Array();
  m_uses_small = true;

  // Grouped by the singles unless the doubles are in step with them. Singles that differ
  // come from doubles that differ, so when every single is alone the doubles need no look.
  int* map = LentStorage::Lend(m_topv_map, m_small.map, n);
  int topv_count = AssignFewTopVertices(mesh.m_V.Array(), n, map);
  if (topv_count < n) topv_count = RegroupByDoubles(mesh, map, topv_count);

  // The mesh that every tessellated triangle is tested as comes out the same each time.
  const bool one_triangle = n == 3 && topv_count == 3 && fcount == 1 && F[0].vi[0] == 0 &&
                            F[0].vi[1] == 1 && F[0].vi[2] == 2 && F[0].vi[3] == 2;
  const int edge_count = one_triangle ? FillOneTriangle() : FillSmall(F, fcount, n, topv_count);

  // A topology built as above from the mesh it is checked against passes every test of
  // IsValid but one: each vertex is in the list of its location (a grouping by doubles in
  // step with the singles also groups the singles), each edge joins two distinct vertices
  // that list it, each face either has all its sides' edges, running along them, and thus
  // valid indices, or is marked as having none. Only the count of edges can fail.
  CopyFew<kSmallVertices>(m_small.V, mesh.m_V.Array(), n);
  CopyFew<kSmallFaces>(m_small.F, F, fcount);
  m_small.valid = fcount == 0 || edge_count >= 3;
  m_built = true;
}

// The lists of a small mesh whose vertices are grouped in m_small.map; returns the edge count.
// Out of line, so that the one-triangle path does not pay for its registers.
[[gnu::noinline]] int ON_MeshTopology::FillSmall(const ON_MeshFace* F, int fcount, int n,
                                                   int topv_count) {
  const int* map = m_small.map;

  // Face sides whose ends are distinct topological vertices, each as one number that orders
  // the sides like SideLess: ((lo * kSmallVertices + hi) * kSmallFaces + face) * 4 + side.
  constexpr int kSidesPerEdgeKey = 4 * kSmallFaces;
  int key[kSmallSides];
  int side_count = 0;
  for (int fi = 0; fi < fcount; ++fi) {
    const ON_MeshFace& f = F[fi];
    if (!FaceIndicesInRange(f, n)) continue;
    for (int k = 0; k < 4; ++k) {
      const int a = map[f.vi[k]];
      const int b = map[f.vi[(k + 1) & 3]];
      if (a == b) continue;
      const int lo = a < b ? a : b, hi = a < b ? b : a;
      key[side_count++] = (lo * kSmallVertices + hi) * kSidesPerEdgeKey + fi * 4 + k;
    }
  }
  for (int i = 1; i < side_count; ++i) {
    const int x = key[i];
    int j = i;
    for (; j > 0 && key[j - 1] > x; --j) key[j] = key[j - 1];
    key[j] = x;
  }

  // Edges, one per distinct (lo, hi) in ascending order; the sides' faces in side order.
  int edge_lo[kSmallEdges], edge_hi[kSmallEdges], edge_first_side[kSmallEdges];
  int edge_face_count[kSmallEdges];
  int side_face[kSmallSides];
  int side_edge[kSmallSides];  // edge of side (face, k), or -1
  for (int s = 0; s < kSmallSides; ++s) side_edge[s] = -1;
  int vertex_edge_count[kSmallVertices] = {};
  int edge_count = 0;
  for (int s = 0; s < side_count; ++s) {
    const int pair = key[s] / kSidesPerEdgeKey;
    const int face_side = key[s] % kSidesPerEdgeKey;
    if (s == 0 || pair != key[s - 1] / kSidesPerEdgeKey) {
      edge_lo[edge_count] = pair / kSmallVertices;
      edge_hi[edge_count] = pair % kSmallVertices;
      edge_first_side[edge_count] = s;
      edge_face_count[edge_count] = 0;
      ++vertex_edge_count[edge_lo[edge_count]];
      ++vertex_edge_count[edge_hi[edge_count]];
      ++edge_count;
    }
    side_face[s] = face_side / 4;
    ++edge_face_count[edge_count - 1];
    side_edge[face_side] = edge_count - 1;
  }

  // One pool for all index lists: vertex lists, vertex edge lists, edge face lists.
  int* pool = LentStorage::Lend(m_index_pool, m_small.pool, n + 2 * edge_count + side_count);
  int* vi_lists = pool;
  int* vertex_edge_lists = pool + n;
  int* edge_face_lists = vertex_edge_lists + 2 * edge_count;
  for (int s = 0; s < side_count; ++s) edge_face_lists[s] = side_face[s];

  ON_MeshTopologyVertex* topv = LentStorage::Lend(m_topv, m_small.topv, topv_count);
  {
    int v_offset = 0, e_offset = 0;
    for (int t = 0; t < topv_count; ++t) {
      int v_count = 0;
      for (int i = 0; i < n; ++i)
        if (map[i] == t) vi_lists[v_offset + v_count++] = i;
      int e_count = 0;
      for (int e = 0; e < edge_count; ++e)
        if (edge_lo[e] == t || edge_hi[e] == t) vertex_edge_lists[e_offset + e_count++] = e;
      topv[t] = ON_MeshTopologyVertex{e_count, vertex_edge_lists + e_offset, v_count, vi_lists + v_offset};
      v_offset += v_count;
      e_offset += vertex_edge_count[t];
    }
  }

  ON_MeshTopologyEdge* tope = LentStorage::Lend(m_tope, m_small.tope, edge_count);
  for (int e = 0; e < edge_count; ++e) {
    tope[e].m_topvi[0] = edge_lo[e];
    tope[e].m_topvi[1] = edge_hi[e];
    tope[e].m_topf_count = edge_face_count[e];
    tope[e].m_topfi = edge_face_lists + edge_first_side[e];
  }

  // Face edges as in Create.
  ON_MeshTopologyFace* topf = LentStorage::Lend(m_topf, m_small.topf, fcount);
  for (int fi = 0; fi < fcount; ++fi) {
    ON_MeshTopologyFace& tf = topf[fi];
    const ON_MeshFace& f = F[fi];
    const int* se = &side_edge[4 * fi];
    const bool triangle = f.vi[2] == f.vi[3];
    int ei[4] = {se[3], se[0], se[1], se[2]};
    if (triangle) ei[3] = ei[2];
    bool good = ei[0] >= 0 && ei[1] >= 0 && ei[2] >= 0 && ei[0] != ei[1] && ei[1] != ei[2] &&
                ei[0] != ei[2];
    if (good && !triangle)
      good = ei[3] >= 0 && ei[3] != ei[0] && ei[3] != ei[1] && ei[3] != ei[2];
    if (!good) {
      tf = ON_MeshTopologyFace{{0, 0, 0, 0}, {0, 0, 0, 0}};
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      tf.m_topei[k] = ei[k];
      tf.m_reve[k] = edge_lo[ei[k]] == map[f.vi[(k + 3) & 3]] ? 0 : 1;
    }
    if (triangle) tf.m_reve[3] = tf.m_reve[2];
  }
  return edge_count;
}

// What FillSmall gives for one triangle (0, 1, 2) with three distinct corners.
inline int ON_MeshTopology::FillOneTriangle() {
  int* pool = LentStorage::Lend(m_index_pool, m_small.pool, 12);
  static const int kPool[12] = {0, 1, 2,  0, 1, 0, 2, 1, 2,  0, 0, 0};
  std::memcpy(pool, kPool, sizeof(kPool));
  ON_MeshTopologyVertex* topv = LentStorage::Lend(m_topv, m_small.topv, 3);
  topv[0] = ON_MeshTopologyVertex{2, pool + 3, 1, pool + 0};
  topv[1] = ON_MeshTopologyVertex{2, pool + 5, 1, pool + 1};
  topv[2] = ON_MeshTopologyVertex{2, pool + 7, 1, pool + 2};
  ON_MeshTopologyEdge* tope = LentStorage::Lend(m_tope, m_small.tope, 3);
  tope[0] = ON_MeshTopologyEdge{{0, 1}, 1, pool + 9};
  tope[1] = ON_MeshTopologyEdge{{0, 2}, 1, pool + 10};
  tope[2] = ON_MeshTopologyEdge{{1, 2}, 1, pool + 11};
  ON_MeshTopologyFace* topf = LentStorage::Lend(m_topf, m_small.topf, 1);
  topf[0] = ON_MeshTopologyFace{{1, 0, 2, 2}, {1, 0, 0, 0}};
  return 3;
}

// The mesh still has the vertices and faces that the small topology was built from.
inline bool ON_MeshTopology::BuiltFromCurrentMesh() const {
  // Bit for bit: a vertex whose value is unchanged but whose bits are (-0 for 0, another
  // NaN) only sends the check the long way.
  const ON_Mesh& mesh = *m_mesh;
  const int n = m_topv_map.Count();
  const int fcount = m_topf.Count();
  return mesh.m_V.Count() == n && mesh.m_F.Count() == fcount &&
         SameFew<kSmallVertices>(m_small.V, mesh.m_V.Array(), n) &&
         SameFew<kSmallFaces>(m_small.F, mesh.m_F.Array(), fcount);
}

namespace {

// The full consistency check of a built topology against the mesh it belongs to.
[[gnu::noinline]] bool MatchesItsMesh(const ON_MeshTopology& top) {
  const ON_Mesh& mesh = *top.m_mesh;
  const int vcount = mesh.m_V.Count();
  const int fcount = mesh.m_F.Count();
  const int topv_count = top.m_topv.Count();
  const int tope_count = top.m_tope.Count();

  if (topv_count > vcount || (vcount > 0 && topv_count <= 0)) return false;
  if (top.m_topf.Count() != fcount) return false;
  if (fcount > 0 && tope_count < 3) return false;
  if (top.m_topv_map.Count() != vcount) return false;
  for (int i = 0; i < vcount; ++i)
    if (top.m_topv_map[i] < 0 || top.m_topv_map[i] >= topv_count) return false;

  const ON_3fPoint* V = mesh.m_V.Array();

  // Every mesh vertex in exactly one list, at that list's location, mapped back.
  {
    ScratchBuffer<unsigned char, 256> seen(static_cast<size_t>(vcount));
    for (int i = 0; i < vcount; ++i) seen[i] = 0;
    for (int t = 0; t < topv_count; ++t) {
      const ON_MeshTopologyVertex& tv = top.m_topv[t];
      if (tv.m_v_count <= 0 || tv.m_vi == nullptr) return false;
      const int first = tv.m_vi[0];
      for (int j = 0; j < tv.m_v_count; ++j) {
        const int vi = tv.m_vi[j];
        if (vi < 0 || vi >= vcount || seen[vi]) return false;
        seen[vi] = 1;
        if (top.m_topv_map[vi] != t) return false;
        if (first >= 0 && first < vcount && vi != first &&
            !ON_Internal::PointEqual(V[vi], V[first]))
          return false;
      }
    }
    for (int i = 0; i < vcount; ++i)
      if (!seen[i]) return false;
  }

  // Vertex edge lists: in range, no duplicates, the vertex is an end of each edge.
  for (int t = 0; t < topv_count; ++t) {
    const ON_MeshTopologyVertex& tv = top.m_topv[t];
    if (tv.m_tope_count < 0 || (tv.m_tope_count > 0 && tv.m_topei == nullptr)) return false;
    for (int j = 0; j < tv.m_tope_count; ++j) {
      const int e = tv.m_topei[j];
      if (e < 0 || e >= tope_count) return false;
      if (top.m_tope[e].m_topvi[0] != t && top.m_tope[e].m_topvi[1] != t) return false;
    }
    if (tv.m_tope_count <= 8) {
      for (int j = 1; j < tv.m_tope_count; ++j)
        for (int i = 0; i < j; ++i)
          if (tv.m_topei[i] == tv.m_topei[j]) return false;
    } else {
      ScratchBuffer<int, 32> sorted(static_cast<size_t>(tv.m_tope_count));
      std::copy(tv.m_topei, tv.m_topei + tv.m_tope_count, sorted.data());
      std::sort(sorted.data(), sorted.data() + tv.m_tope_count);
      for (int j = 1; j < tv.m_tope_count; ++j)
        if (sorted[j] == sorted[j - 1]) return false;
    }
  }

  auto lists_edge = [](const ON_MeshTopologyVertex& tv, int e) {
    for (int j = 0; j < tv.m_tope_count; ++j)
      if (tv.m_topei[j] == e) return true;
    return false;
  };
  auto is_bad_face_marker = [](const ON_MeshTopologyFace& tf) {
    for (int k = 0; k < 4; ++k)
      if (tf.m_topei[k] != 0 || tf.m_reve[k] != 0) return false;
    return true;
  };

  // Edges: distinct in-range ends, listed by both ends and by each of their faces.
  for (int e = 0; e < tope_count; ++e) {
    const ON_MeshTopologyEdge& te = top.m_tope[e];
    const int a = te.m_topvi[0], b = te.m_topvi[1];
    if (a < 0 || a >= topv_count || b < 0 || b >= topv_count || a == b) return false;
    if (!lists_edge(top.m_topv[a], e) || !lists_edge(top.m_topv[b], e)) return false;
    if (te.m_topf_count < 0 || (te.m_topf_count > 0 && te.m_topfi == nullptr)) return false;
    for (int j = 0; j < te.m_topf_count; ++j) {
      const int fi = te.m_topfi[j];
      if (fi < 0 || fi >= fcount) return false;
      const ON_MeshTopologyFace& tf = top.m_topf[fi];
      if (is_bad_face_marker(tf)) continue;
      bool listed = false;
      for (int k = 0; k < 4; ++k) listed = listed || tf.m_topei[k] == e;
      if (!listed) return false;
    }
  }

  // Faces: edges in range and running along the face's sides.
  for (int fi = 0; fi < fcount; ++fi) {
    const ON_MeshTopologyFace& tf = top.m_topf[fi];
    for (int k = 0; k < 4; ++k)
      if (tf.m_topei[k] < 0 || tf.m_topei[k] >= tope_count) return false;
    if (is_bad_face_marker(tf)) continue;
    const ON_MeshFace& f = mesh.m_F[fi];
    if (!f.IsValid(vcount)) return false;
    const bool triangle = f.vi[2] == f.vi[3];
    if (triangle != (tf.m_topei[2] == tf.m_topei[3])) return false;
    const int corners = triangle ? 3 : 4;
    for (int k = 0; k < corners; ++k) {
      const ON_MeshTopologyEdge& te = top.m_tope[tf.m_topei[k]];
      bool lists_face = false;
      for (int j = 0; j < te.m_topf_count; ++j) lists_face = lists_face || te.m_topfi[j] == fi;
      if (!lists_face) return false;
      const int from = top.m_topv_map[f.vi[(k + 3) & 3]];
      const int to = top.m_topv_map[f.vi[k]];
      const int r = tf.m_reve[k] ? 1 : 0;
      if (te.m_topvi[r] != from || te.m_topvi[1 - r] != to) return false;
    }
  }
  return true;
}

}  // namespace

bool ON_MeshTopology::IsValid() const {
  if (!m_built || m_mesh == nullptr || &m_mesh->m_top != this) return false;
  if (m_uses_small && BuiltFromCurrentMesh()) return m_small.valid;
  return MatchesItsMesh(*this);
}
