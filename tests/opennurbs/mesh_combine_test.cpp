/*
 * Tests ON_Mesh::CombineIdenticalVertices. Hand-built meshes check which vertices merge, that
 * surviving vertices are renumbered in descending key order, how normals, colours and doubles are
 * carried along, and that topology is discarded. Randomized meshes are then compared byte for byte
 * with a reference. In the reference, ReferenceGroups sorts per-vertex identity keys into groups
 * and ReferenceCombine builds the mesh the call must leave. RandomMesh feeds both sides with
 * signed zeros, NaNs, infinities, local runs of repeated positions and optional attributes, at
 * sizes on both sides of kThreaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

// Two triangles sharing the edge (1,0,0)-(0,1,0), each with its own three vertices.
ON_Mesh SplitSquare() {
  // Vertices 1 and 3 are both (1,0,0), and 2 and 5 are both (0,1,0), so combining leaves four
  // distinct positions.
  return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                  {{0, 1, 2}, {3, 4, 5}});
}

// Face corner positions survive the renumbering.
void ExpectSameFaceCorners(const ON_Mesh& before, const ON_Mesh& after) {
  // All four slots are compared, so the repeated fourth index of a triangle must also land on the
  // same position.
  ASSERT_EQ(before.FaceCount(), after.FaceCount());
  for (int f = 0; f < before.FaceCount(); ++f)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(before.m_V[before.m_F[f].vi[k]], after.m_V[after.m_F[f].vi[k]]) << f << "," << k;
}

TEST(CombineIdenticalVertices, SharesCornersInDescendingOrder) {
  const ON_Mesh before = SplitSquare();
  ON_Mesh m = before;
  // Topology is built first so the test can check that the call throws it away.
  ASSERT_TRUE(m.Topology().IsValid());
  EXPECT_TRUE(m.CombineIdenticalVertices(true, true));
  ASSERT_EQ(m.VertexCount(), 4);
  // The order follows descending keys, compared x, then y, then z: (1,1,0) > (1,0,0) > (0,1,0) >
  // (0,0,0).
  EXPECT_EQ(m.m_V[0], ON_3fPoint(1, 1, 0));
  EXPECT_EQ(m.m_V[1], ON_3fPoint(1, 0, 0));
  EXPECT_EQ(m.m_V[2], ON_3fPoint(0, 1, 0));
  EXPECT_EQ(m.m_V[3], ON_3fPoint(0, 0, 0));
  ExpectSameFaceCorners(before, m);
  EXPECT_EQ(m.m_dV.Count(), 4);
  EXPECT_TRUE(m.HasSynchronizedDoubleAndSinglePrecisionVertices());
  // The call leaves no topology; Topology() below rebuilds it, and two triangles sharing one edge
  // give 3 + 3 - 1 = 5 edges.
  EXPECT_FALSE(m.TopologyExists());
  EXPECT_TRUE(m.IsValid());
  EXPECT_EQ(m.Topology().m_tope.Count(), 5);
}

TEST(CombineIdenticalVertices, NoDuplicateLeavesEverythingAsItWas) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // With nothing to merge the call returns false and leaves the vertex order and face indices
  // alone.
  EXPECT_FALSE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.m_V[0], ON_3fPoint(0, 0, 0));  // not reordered
  EXPECT_EQ(m.m_F[0].vi[1], 1);
}

TEST(CombineIdenticalVertices, PositiveAndNegativeZeroAreIdentical) {
  // The two vertices differ only in the sign of a zero, so they count as identical; the mesh needs
  // no faces for this.
  ON_Mesh m = MakeFloatMesh({{0.0f, 1, 2}, {-0.0f, 1, 2}, {5, 5, 5}}, {});
  EXPECT_TRUE(m.CombineIdenticalVertices(false, false));
  EXPECT_EQ(m.VertexCount(), 2);
}

TEST(CombineIdenticalVertices, KeepsDegenerateFaces) {
  // After merging, both faces repeat an index, but they are kept rather than removed, so IsValid
  // fails afterwards.
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 1, 2}, {0, 3, 1}});
  EXPECT_TRUE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.VertexCount(), 2);
  EXPECT_EQ(m.FaceCount(), 2);
  EXPECT_FALSE(m.IsValid());
}

struct AttributeCase {
  const char* name;
  // Each row sets which attributes make duplicates differ, which flags are passed, and the vertex
  // and colour counts expected afterwards.
  bool colours;          // give the duplicates different colours
  bool normals;          // give the duplicates different normals
  bool ignore_normals;
  bool ignore_texture;   // also switches colours off
  int vertices;          // expected after the call
  int colour_count;
};

class CombineAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(CombineAttributes, DecideWhatIsIdentical) {
  const AttributeCase& c = GetParam();
  ON_Mesh m = SplitSquare();
  // Colour i has red = i, so all six vertices differ in colour; the normals are (0,0,1) on the
  // first triangle and (0,1,0) on the second, so the shared corners 1/3 and 2/5 differ.
  for (int i = 0; i < 6; ++i) {
    if (c.colours) m.m_C.Append(ON_Color(i, 0, 0));
    if (c.normals) m.m_N.Append(i < 3 ? ON_3fVector(0, 0, 1) : ON_3fVector(0, 1, 0));
  }
  const ON_Mesh before = m;
  // For example, "colours_distinguish" passes ignore_texture = false, so the differing colours
  // keep all 6 vertices apart; "colours_ignored_and_dropped" merges to 4 and removes the colour
  // array.
  m.CombineIdenticalVertices(c.ignore_normals, c.ignore_texture);
  EXPECT_EQ(m.VertexCount(), c.vertices);
  EXPECT_EQ(m.m_C.Count(), c.colour_count);
  ExpectSameFaceCorners(before, m);
  if (c.colour_count > 0) {
    // Each vertex keeps the colour of a vertex that was at its place.
    for (int f = 0; f < m.FaceCount(); ++f)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<unsigned>(m.m_C[m.m_F[f].vi[k]]),
                  static_cast<unsigned>(before.m_C[before.m_F[f].vi[k]]));
  }
  if (c.normals) {
    // Normals stay one per vertex whether or not they kept the duplicates apart.
    EXPECT_EQ(m.m_N.Count(), m.VertexCount());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineAttributes,
    ::testing::Values(
        AttributeCase{"colours_distinguish", true, false, true, false, 6, 6},
        AttributeCase{"colours_ignored_and_dropped", true, false, true, true, 4, 0},
        AttributeCase{"normals_distinguish", false, true, false, true, 6, 0},
        AttributeCase{"normals_ignored", false, true, true, true, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CombineIdenticalVertices, IgnoredNormalsAreAveraged) {
  ON_Mesh m = SplitSquare();
  for (int i = 0; i < 6; ++i) m.m_N.Append(i < 3 ? ON_3fVector(0, 0, 1) : ON_3fVector(0, 1, 0));
  // New vertex 1 is (1,0,0), where (0,0,1) and (0,1,0) meet; their unitized sum is (0, 0.7071,
  // 0.7071).
  ASSERT_TRUE(m.CombineIdenticalVertices(true, true));
  // Vertex 1 is (1,0,0), shared: the average of (0,0,1) and (0,1,0).
  EXPECT_NEAR(m.m_N[1].y, 0.70710678f, 1e-6f);
  EXPECT_NEAR(m.m_N[1].z, 0.70710678f, 1e-6f);
  // Vertex 0 is (1,1,0), only in the second triangle.
  EXPECT_EQ(m.m_N[0], ON_3fVector(0, 1, 0));
}

TEST(CombineIdenticalVertices, ManyVerticesAreCombinedConsistently) {
  // A 300 x 300 grid of quads split into triangles, every triangle with its own vertices.
  const int n = 300;
  ON_Mesh m;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const ON_3fPoint p00(static_cast<float>(i), static_cast<float>(j), 0);
      const ON_3fPoint p10(static_cast<float>(i + 1), static_cast<float>(j), 0);
      const ON_3fPoint p01(static_cast<float>(i), static_cast<float>(j + 1), 0);
      const ON_3fPoint p11(static_cast<float>(i + 1), static_cast<float>(j + 1), 0);
      const int v = m.VertexCount();
      m.m_V.Append(p00); m.m_V.Append(p10); m.m_V.Append(p11);
      m.m_V.Append(p00); m.m_V.Append(p11); m.m_V.Append(p01);
      // Each quad adds six fresh vertices, so no two triangles share an index before the call.
      m.SetTriangle(m.FaceCount(), v, v + 1, v + 2);
      m.SetTriangle(m.FaceCount(), v + 3, v + 4, v + 5);
    }
  const ON_Mesh before = m;
  ASSERT_TRUE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.VertexCount(), (n + 1) * (n + 1));
  ExpectSameFaceCorners(before, m);
  EXPECT_TRUE(m.IsValid());
}

// ---- Against a plain reference: sort the identity keys, number the distinct keys in
// descending order, keep each group's member of highest index.

uint32_t FloatBits(float f) {
  uint32_t b;
  // memcpy reads the bit pattern without breaking the aliasing rules.
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Numeric order of floats as unsigned keys; -0 and +0 equal, NaNs by their bits.
uint32_t RefKey(float f) {
  uint32_t b = FloatBits(f);
  // The test is true only for +0 and -0, so both become the +0 pattern before ordering.
  if ((b << 1) == 0) b = 0;
  // Positive patterns get the top bit set and negative ones are inverted, so unsigned order
  // matches numeric order: -1.0f maps to 0x407FFFFF, zero to 0x80000000 and 1.0f to 0xBF800000.
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

struct RefResult {
  bool changed = false;
  // group holds, for each vertex, the number of its group; rep holds, for each group, the vertex
  // index whose values the group keeps.
  std::vector<int> group;  // of each vertex
  std::vector<int> rep;    // of each group
};

RefResult ReferenceGroups(const ON_Mesh& m, bool ignore_normals, bool ignore_texture) {
  const int n = m.m_V.Count();
  // Normals, texture coordinates and colours join the key only when present and not ignored;
  // colours are switched off by ignore_texture.
  const bool use_n = !ignore_normals && m.HasVertexNormals();
  const bool use_t = !ignore_texture && m.HasTextureCoordinates();
  const bool use_c = !ignore_texture && m.HasVertexColors();
  auto key = [&](int i) {
    std::vector<uint32_t> k = {RefKey(m.m_V[i].x), RefKey(m.m_V[i].y), RefKey(m.m_V[i].z)};
    if (use_n) k.insert(k.end(), {RefKey(m.m_N[i].x), RefKey(m.m_N[i].y), RefKey(m.m_N[i].z)});
    if (use_t) k.insert(k.end(), {RefKey(m.m_T[i].x), RefKey(m.m_T[i].y)});
    if (use_c) k.push_back(static_cast<unsigned>(m.m_C[i]));
    return k;
  };
  std::vector<std::pair<std::vector<uint32_t>, int>> keys;
  for (int i = 0; i < n; ++i) keys.emplace_back(key(i), i);
  // Keys are sorted descending and ties by ascending index, so groups appear in descending key
  // order and each group's members appear in index order.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  });
  RefResult r;
  r.group.resize(static_cast<size_t>(n));
  for (size_t s = 0; s < keys.size(); ++s) {
    // A new key starts a group; an equal key overwrites rep, so each group ends up represented by
    // its highest index.
    if (s == 0 || keys[s].first != keys[s - 1].first)
      r.rep.push_back(keys[s].second);
    else
      r.rep.back() = keys[s].second;
    r.group[static_cast<size_t>(keys[s].second)] = static_cast<int>(r.rep.size()) - 1;
  }
  // For example, three vertices with two equal keys give two groups, so changed is true; with
  // fewer than two vertices nothing can merge.
  r.changed = n >= 2 && static_cast<int>(r.rep.size()) < n;
  return r;
}

template <class A>
bool SameBytes(const A& a, const A& b) {
  // Bytes are compared rather than values, so NaN payloads and the sign of zero must match
  // exactly.
  return a.Count() == b.Count() &&
         (a.Count() == 0 ||
          std::memcmp(a.Array(), b.Array(), sizeof(*a.Array()) * static_cast<size_t>(a.Count())) == 0);
}

// The mesh that the call must leave, built from the reference groups.
ON_Mesh ReferenceCombine(const ON_Mesh& m, bool ignore_normals, bool ignore_texture) {
  const RefResult r = ReferenceGroups(m, ignore_normals, ignore_texture);
  ON_Mesh out = m;
  // An unchanged mesh is expected back exactly as it was.
  if (!r.changed) return out;
  const int n = m.m_V.Count();
  const int g_count = static_cast<int>(r.rep.size());
  out.m_V.SetCount(0);
  for (int g = 0; g < g_count; ++g) out.m_V.Append(m.m_V[r.rep[static_cast<size_t>(g)]]);
  out.m_dV.SetCount(0);
  // Doubles, like texture coordinates and colours below, are carried only when there is one per
  // vertex.
  if (m.m_dV.Count() == n)
    for (int g = 0; g < g_count; ++g) out.m_dV.Append(m.m_dV[r.rep[static_cast<size_t>(g)]]);
  out.m_N.SetCount(0);
  if (m.HasVertexNormals()) {
    std::vector<int> members(static_cast<size_t>(g_count), 0);
    std::vector<ON_3dVector> sum(static_cast<size_t>(g_count), ON_3dVector(0, 0, 0));
    for (int i = 0; i < n; ++i) {
      const size_t g = static_cast<size_t>(r.group[static_cast<size_t>(i)]);
      ++members[g];
      sum[g] += ON_3dVector(m.m_N[i]);
    }
    for (int g = 0; g < g_count; ++g) {
      ON_3fVector v = m.m_N[r.rep[static_cast<size_t>(g)]];
      // When normals are ignored, a group of two or more gets the unitized double-precision sum of
      // its members' normals; otherwise it takes the normal of its representative, which all
      // members share.
      if (ignore_normals && members[static_cast<size_t>(g)] > 1) {
        ON_3dVector u = sum[static_cast<size_t>(g)];
        u.Unitize();
        v = ON_3fVector(u);
      }
      out.m_N.Append(v);
    }
  }
  out.m_T.SetCount(0);
  out.m_C.SetCount(0);
  // With ignore_texture set, texture coordinates and colours are removed outright.
  if (!ignore_texture) {
    if (m.m_T.Count() == n)
      for (int g = 0; g < g_count; ++g) out.m_T.Append(m.m_T[r.rep[static_cast<size_t>(g)]]);
    if (m.m_C.Count() == n)
      for (int g = 0; g < g_count; ++g) out.m_C.Append(m.m_C[r.rep[static_cast<size_t>(g)]]);
  }
  for (int f = 0; f < out.m_F.Count(); ++f)
    for (int k = 0; k < 4; ++k) {
      const int vi = m.m_F[f].vi[k];
      // Out-of-range indices such as -1 or n + 3 are expected to stay as they are.
      if (vi >= 0 && vi < n) out.m_F[f].vi[k] = r.group[static_cast<size_t>(vi)];
    }
  return out;
}

struct RandomCase {
  const char* name;
  int vertices;
  // A value of 0 makes the generator place each vertex at (i, 0.5, 2i), so every vertex differs.
  int positions;       // base positions drawn from; 0: every vertex at its own position
  bool special;        // -0, NaN, infinities and denormals among the coordinates
  bool local;          // vertices in runs that repeat recent positions, like a tessellation
  bool double_vertices;
  bool normals;
  bool texture;        // texture coordinates and colours
  bool ignore_normals;
  bool ignore_texture;
};

ON_Mesh RandomMesh(const RandomCase& c, unsigned seed) {
  // Each seed yields the same mesh on every run.
  std::mt19937 rng(seed);
  auto pick = [&rng](int count) { return static_cast<int>(rng() % static_cast<unsigned>(count)); };
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), -1.0f, 1.0f};
  // span grows until span^3 >= 2 * positions; for 15000 positions that stops at 32, since 31^3 =
  // 29791 < 30000 <= 32768.
  int span = 7;  // values per coordinate: enough for about `positions` distinct points
  while (span * span * span < 2 * c.positions) ++span;
  auto coordinate = [&]() {
    // About one coordinate in four is taken from the special values when the case asks for them.
    if (c.special && pick(4) == 0) return specials[pick(static_cast<int>(std::size(specials)))];
    // Coordinates are multiples of 0.25 centred on zero, so many coincide exactly.
    return 0.25f * static_cast<float>(pick(span) - span / 2);
  };
  std::vector<ON_3fPoint> pool;
  for (int p = 0; p < c.positions; ++p) pool.emplace_back(coordinate(), coordinate(), coordinate());
  for (int i = 0; c.positions == 0 && i < c.vertices; ++i)
    pool.emplace_back(static_cast<float>(i), 0.5f, static_cast<float>(2 * i));
  ON_Mesh m;
  int recent = 0;
  for (int i = 0; i < c.vertices; ++i) {
    const int count = static_cast<int>(pool.size());
    int p = c.positions == 0 ? i : pick(count);
    if (c.local) {
      // In local mode, two calls in three pick one of the eight positions from the last one
      // onwards, so nearby vertices repeat each other.
      if (pick(3) != 0) p = (recent + pick(8)) % count;
      recent = p;
    }
    ON_3fPoint v = pool[static_cast<size_t>(p)];
    // Flipping a zero gives a bit pattern that differs but that must still merge; -0 also compares
    // equal to 0 here and is turned back to +0.
    if (c.special && pick(3) == 0) {
      // The same position with its zeros signed differently.
      if (v.x == 0.0f) v.x = -v.x;
      if (v.z == 0.0f) v.z = -v.z;
    }
    m.m_V.Append(v);
    if (c.double_vertices) m.m_dV.Append(ON_3dPoint(v));
    // Normal y and texture u are each 0 or 1, and red is 0 or 1, so the attributes split position
    // groups in two at most per attribute.
    if (c.normals) m.m_N.Append(ON_3fVector(0.0f, static_cast<float>(pick(2)), 1.0f));
    if (c.texture) {
      m.m_T.Append(ON_2fPoint(static_cast<float>(pick(2)), 0.5f));
      m.m_C.Append(ON_Color(pick(2), 0, 0));
    }
  }
  const int n = c.vertices;
  // n / 2 faces with random corners: about half become triangles by repeating vi[2], and about one
  // in fifty gets one corner out of range.
  for (int f = 0; f < n / 2; ++f) {
    ON_MeshFace face;
    for (int k = 0; k < 4; ++k) face.vi[k] = pick(n);
    if (pick(2) == 0) face.vi[3] = face.vi[2];
    if (pick(50) == 0) face.vi[pick(4)] = pick(2) == 0 ? -1 : n + 3;  // out of range: kept
    m.m_F.Append(face);
  }
  return m;
}

class CombineAgainstReference : public ::testing::TestWithParam<RandomCase> {};

TEST_P(CombineAgainstReference, SameMeshAsSortingTheKeys) {
  const RandomCase& c = GetParam();
  for (unsigned seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE(seed);
    ON_Mesh m = RandomMesh(c, seed);
    // The expected mesh and the return value are computed before the call changes m.
    const ON_Mesh expected = ReferenceCombine(m, c.ignore_normals, c.ignore_texture);
    const bool changed = ReferenceGroups(m, c.ignore_normals, c.ignore_texture).changed;
    // Only meshes of up to 5000 vertices get topology built before the call.
    if (c.vertices <= 5000) (void)m.Topology();
    EXPECT_EQ(m.CombineIdenticalVertices(c.ignore_normals, c.ignore_texture), changed);
    EXPECT_TRUE(SameBytes(m.m_V, expected.m_V)) << m.m_V.Count() << " vs " << expected.m_V.Count();
    EXPECT_TRUE(SameBytes(m.m_dV, expected.m_dV));
    EXPECT_TRUE(SameBytes(m.m_N, expected.m_N));
    EXPECT_TRUE(SameBytes(m.m_T, expected.m_T));
    EXPECT_TRUE(SameBytes(m.m_C, expected.m_C));
    EXPECT_TRUE(SameBytes(m.m_F, expected.m_F));
    if (changed) {
      // After a change, the vertex array's capacity must equal its count.
      EXPECT_EQ(m.m_V.Capacity(), m.m_V.Count());
      EXPECT_FALSE(m.TopologyExists());
    }
  }
}

// Sizes on both sides of the vertex count from which the work is shared among threads.
constexpr int kThreaded = 1 << 17;

// Cases run from two vertices up to three times kThreaded, with rows at kThreaded - 1, kThreaded
// and kThreaded + 1, and each flag combination of normals and texture compared or ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombineAgainstReference,
    ::testing::Values(
        RandomCase{"two_equal", 2, 1, false, false, false, false, false, true, true},
        RandomCase{"two_distinct", 2, 1000, false, false, false, false, false, true, true},
        RandomCase{"tiny_special", 9, 4, true, false, true, false, false, true, true},
        RandomCase{"small_special", 1000, 60, true, false, false, false, false, true, true},
        RandomCase{"all_distinct", 500, 0, false, false, true, false, false, true, true},
        RandomCase{"all_distinct_threads", kThreaded + 5, 0, false, false, false, false, false,
                   true, true},
        RandomCase{"growing_table", 20000, 15000, false, false, false, false, false, true, true},
        RandomCase{"normals_averaged", 3000, 200, true, false, true, true, false, true, true},
        RandomCase{"normals_compared", 3000, 200, true, false, false, true, false, false, true},
        RandomCase{"texture_compared", 3000, 200, true, false, true, false, true, true, false},
        RandomCase{"texture_dropped", 3000, 200, true, false, true, true, true, true, true},
        RandomCase{"below_threads", kThreaded - 1, 20000, true, true, false, false, false, true, true},
        RandomCase{"at_threads", kThreaded, 20000, true, false, true, false, false, true, true},
        RandomCase{"above_threads", kThreaded + 1, 20000, true, true, false, true, false, true, true},
        RandomCase{"threads_all_attributes", kThreaded + 7, 30000, true, false, true, true, true,
                   true, true},
        RandomCase{"threads_many_groups", 3 * kThreaded, 2 * kThreaded, true, true, false, false,
                   false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
