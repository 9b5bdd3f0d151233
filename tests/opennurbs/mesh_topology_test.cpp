/*
 * Checks how ON_Mesh builds its ON_MeshTopology: which mesh vertices are grouped into one
 * topological vertex, how edges are numbered and listed, what each topology face records, and when
 * IsValid accepts the result. Single-triangle cases and hand-built meshes pin exact counts and
 * index lists. A second group builds each small mesh twice, once as is and once padded with inert
 * faces, and compares the two topologies through the text that Describe produces. This runs on
 * named cases and on thousands of pseudo-randomly drawn meshes. The last tests follow a
 * per-triangle accept-then-Append flow, once across four threads and once followed by
 * CombineIdenticalVertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

// One triangle's corners and the topology expected from them: valid is the expected IsValid
// answer, and topv and tope are the expected numbers of topological vertices and edges.
struct OneTriangleCase {
  const char* name;
  ON_3dPoint a, b, c;
  bool valid;
  int topv;
  int tope;
};

class OneTriangleTopology : public ::testing::TestWithParam<OneTriangleCase> {};

// The acceptance test for a single triangle: its own mesh, its topology, IsValid.
TEST_P(OneTriangleTopology, AcceptsOnlyThreeDistinctCorners) {
  const OneTriangleCase& t = GetParam();
  // Reserves capacity for one face and three vertices, with no vertex normals and no texture
  // coordinates.
  ON_Mesh m(1, 3, false, false);
  m.SetVertex(0, t.a);
  m.SetVertex(1, t.b);
  m.SetVertex(2, t.c);
  m.SetTriangle(0, 0, 1, 2);
  // Topology() builds the topology on its first call and returns a const reference owned by the
  // mesh, so top stays tied to the mesh's cached topology.
  const ON_MeshTopology& top = m.Topology();
  EXPECT_EQ(top.IsValid(), t.valid);
  EXPECT_EQ(top.m_topv.Count(), t.topv);
  EXPECT_EQ(top.m_tope.Count(), t.tope);
  ASSERT_EQ(top.m_topf.Count(), 1);
  // The cases expect a rejected face to keep 0 in all four edge slots rather than partial edge
  // indices.
  if (!t.valid) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(top.m_topf[0].m_topei[k], 0);
  }
}

// The lambda turns each row's name into the test suffix. For example, first_two_coincide merges
// corners a and b into one topological vertex, which leaves 2 vertices, the single edge between
// them, and an IsValid answer of false.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneTriangleTopology,
    ::testing::Values(
        OneTriangleCase{"distinct", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, 3, 3},
        OneTriangleCase{"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true, 3, 3},
        OneTriangleCase{"first_two_coincide", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}, false, 2, 1},
        OneTriangleCase{"last_two_coincide", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, false, 2, 1},
        OneTriangleCase{"outer_two_coincide", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, 2, 1},
        OneTriangleCase{"all_coincide", {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, false, 1, 0},
        // SetVertex keeps doubles, and the grouping uses them.
        OneTriangleCase{"distinct_only_as_doubles", {0, 0, 0}, {1, 0, 0}, {1.00000001, 0, 0}, true, 3, 3},
        OneTriangleCase{"zero_signs_coincide", {0, 0, 0}, {-0.0, 0, -0.0}, {0, 1, 0}, false, 2, 1},
        OneTriangleCase{"tiny_but_distinct", {0, 0, 0}, {1e-30, 0, 0}, {0, 1e-30, 0}, true, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A triangle is stored with its last index repeated, so face (0,0,1) has sides 0→0, 0→1, 1→1 and
// 1→0. The zero-length sides make no edge, and the other two both land on edge {0,1}, so face 0
// appears twice in that edge's face list.
TEST(Topology, SameIndexTwiceGivesOneEdge) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
  m.SetTriangle(0, 0, 0, 1);
  const ON_MeshTopology& top = m.Topology();
  EXPECT_EQ(top.m_tope.Count(), 1);
  ASSERT_EQ(top.m_tope[0].m_topf_count, 2);  // the face is listed twice
  EXPECT_EQ(top.m_tope[0].m_topfi[0], 0);
  EXPECT_EQ(top.m_tope[0].m_topfi[1], 0);
  EXPECT_FALSE(top.IsValid());
}

// Copies n ints starting at p, so index lists held as a pointer plus a count can be compared with
// EXPECT_EQ.
std::vector<int> List(const int* p, int n) { return std::vector<int>(p, p + n); }

TEST(Topology, GroupsCoincidentVerticesAndOrdersEdges) {
  // Vertex 4 sits where vertex 2 is.
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}},
                       {{0, 1, 2}, {0, 4, 3}});
  const ON_MeshTopology& top = m.Topology();
  ASSERT_TRUE(top.IsValid());
  ASSERT_EQ(top.m_topv.Count(), 4);
  // Topological vertex 2 gathers mesh vertices 2 and 4, and m_topv_map sends each mesh vertex to
  // its group, so index 4 maps to 2.
  EXPECT_EQ(List(top.m_topv[2].m_vi, top.m_topv[2].m_v_count), (std::vector<int>{2, 4}));
  EXPECT_EQ(List(top.m_topv_map.Array(), 5), (std::vector<int>{0, 1, 2, 3, 2}));

  // Edges are expected to be sorted by their pair of topological vertex indices, with the smaller
  // index first in each pair.
  const int ends[5][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}};
  ASSERT_EQ(top.m_tope.Count(), 5);
  for (int e = 0; e < 5; ++e) {
    EXPECT_EQ(top.m_tope[e].m_topvi[0], ends[e][0]) << e;
    EXPECT_EQ(top.m_tope[e].m_topvi[1], ends[e][1]) << e;
  }
  // Edge 1, {0,2}, is side 0→2 of face 0 and side 0→4 of face 1, because 4 maps to 2; that puts
  // both faces on it, in face order.
  EXPECT_EQ(List(top.m_tope[1].m_topfi, top.m_tope[1].m_topf_count), (std::vector<int>{0, 1}));
  EXPECT_EQ(List(top.m_topv[0].m_topei, top.m_topv[0].m_tope_count),
            (std::vector<int>{0, 1, 2}));

  // Trace for face 0 = (0,1,2,2). Slot 0 is side vi[3]→vi[0] = 2→0, which is edge 1 stored as
  // {0,2}, so it is reversed and m_reve is 1. Slot 1 is 0→1, edge 0. Slot 2 is 1→2, edge 3. Slot 3
  // is the zero-length side 2→2, which repeats slot 2's edge 3 with m_reve 0.
  const ON_MeshTopologyFace& f0 = top.m_topf[0];
  EXPECT_EQ(List(f0.m_topei, 4), (std::vector<int>{1, 0, 3, 3}));
  EXPECT_EQ(f0.m_reve[0], 1);
  EXPECT_EQ(f0.m_reve[1], 0);
  EXPECT_EQ(f0.m_reve[2], 0);
  EXPECT_EQ(f0.m_reve[3], 0);
}

TEST(Topology, QuadGetsFourEdges) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {});
  // Four distinct corners give four sides, each its own edge, and the face reports IsQuad because
  // vi[2] and vi[3] differ.
  EXPECT_TRUE(m.SetQuad(0, 0, 1, 2, 3));
  const ON_MeshTopology& top = m.Topology();
  EXPECT_TRUE(top.IsValid());
  EXPECT_EQ(top.m_tope.Count(), 4);
  EXPECT_TRUE(top.m_topf[0].IsQuad());
}

TEST(Topology, IsCachedUntilDestroyedAndNeedsVertices) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const ON_MeshTopology& top = m.Topology();
  ASSERT_TRUE(top.IsValid());
  m.SetVertex(1, ON_3dPoint(0, 0, 0));  // does not refresh the cache
  EXPECT_EQ(m.Topology().m_topv.Count(), 3);
  // Only after DestroyTopology does the next Topology() rebuild. The rebuild now groups corners 0
  // and 1, which gives 2 vertices and an invalid topology.
  m.DestroyTopology();
  EXPECT_EQ(m.Topology().m_topv.Count(), 2);
  EXPECT_FALSE(m.Topology().IsValid());

  // A mesh with no vertices still answers Topology() with an empty, invalid result.
  const ON_Mesh empty;
  EXPECT_FALSE(empty.Topology().IsValid());
  EXPECT_EQ(empty.Topology().m_topv.Count(), 0);
}

// Topologies built one after another (their storage is recycled) stay independent.
TEST(Topology, SuccessiveTopologiesDoNotShareState) {
  // Vertex 4 sits on vertex 3, so triangle (0,2,4) adds only the diagonal {0,2} to the quad's four
  // edges, for 5 edges in all.
  ON_Mesh quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}}, {});
  quad.SetQuad(0, 0, 1, 2, 3);
  quad.SetTriangle(1, 0, 2, 4);
  ASSERT_TRUE(quad.Topology().IsValid());
  quad.DestroyTopology();
  // Each round builds a rejected topology and an accepted one back to back. The accepted one must
  // still see 3 separate vertices and the identity map, so nothing from the rejected build may
  // carry into it.
  for (int round = 0; round < 3; ++round) {
    ON_Mesh bad = MakeMesh({{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ON_Mesh good = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const ON_MeshTopology& bt = bad.Topology();
    const ON_MeshTopology& gt = good.Topology();
    EXPECT_FALSE(bt.IsValid());
    EXPECT_TRUE(gt.IsValid());
    EXPECT_EQ(bt.m_topv.Count(), 2);
    EXPECT_EQ(bt.m_tope.Count(), 1);
    EXPECT_EQ(gt.m_topv.Count(), 3);
    EXPECT_EQ(gt.m_tope.Count(), 3);
    EXPECT_EQ(List(gt.m_topv_map.Array(), 3), (std::vector<int>{0, 1, 2}));
  }
  // Rebuilt after the rounds, the quad-and-triangle mesh again has its 5 edges: the four quad
  // sides plus the shared diagonal.
  EXPECT_EQ(quad.Topology().m_tope.Count(), 5);
  EXPECT_TRUE(quad.Topology().IsValid());
}

// The two NaN corners hold the same coordinates, yet the expected count of 3 keeps them as
// separate topological vertices, and the triangle is accepted.
TEST(Topology, NanCornerIsItsOwnVertex) {
  ON_Mesh m(1, 3, false, false);
  m.SetVertex(0, ON_3dPoint(0, 0, 0));
  m.SetVertex(1, ON_3dPoint(std::nan(""), 0, 0));
  m.SetVertex(2, ON_3dPoint(std::nan(""), 0, 0));
  m.SetTriangle(0, 0, 1, 2);
  EXPECT_EQ(m.Topology().m_topv.Count(), 3);
  EXPECT_TRUE(m.Topology().IsValid());
}

// ---------------------------------------------------------------------------------------------
// Small meshes get their topology by a path of their own; it must give what the general one
// gives. The general result comes from the same mesh with faces appended that have no valid
// corner: they add nothing to the topology (no sides, all-zero face entries), but make the mesh
// too big for the small path.

constexpr int kPaddingFaces = 8;

// Copies m and appends kPaddingFaces quads whose four indices are all -1. Each quad goes at the
// current FaceCount, so it extends the face list instead of overwriting a face.
ON_Mesh Padded(const ON_Mesh& m) {
  ON_Mesh padded(m);
  for (int i = 0; i < kPaddingFaces; ++i) padded.SetQuad(padded.FaceCount(), -1, -1, -1, -1);
  return padded;
}

// Index lists as values: the lists live in different memory.
std::string Describe(const ON_MeshTopology& top, int faces) {
  // Order of the text: the vertex map; then, for each topological vertex, its mesh vertices and
  // edges; for each edge, its two ends and its faces; and for each of the first faces, its four
  // edge slots and four m_reve flags.
  std::string d = "map";
  auto add = [&d](const int* p, int n) {
    d += " [";
    for (int i = 0; i < n; ++i) d += (i ? " " : "") + std::to_string(p[i]);
    d += "]";
  };
  add(top.m_topv_map.Array(), top.m_topv_map.Count());
  for (int t = 0; t < top.m_topv.Count(); ++t) {
    d += "\nv" + std::to_string(t);
    add(top.m_topv[t].m_vi, top.m_topv[t].m_v_count);
    add(top.m_topv[t].m_topei, top.m_topv[t].m_tope_count);
  }
  for (int e = 0; e < top.m_tope.Count(); ++e) {
    d += "\ne" + std::to_string(e);
    add(top.m_tope[e].m_topvi, 2);
    add(top.m_tope[e].m_topfi, top.m_tope[e].m_topf_count);
  }
  // Only the first faces face entries are printed, so a padded mesh's extra faces stay out of the
  // string comparison and are checked separately.
  for (int f = 0; f < faces; ++f) {
    // The m_reve entries are copied into an int array so the same add lambda can print them.
    const int reve[4] = {top.m_topf[f].m_reve[0], top.m_topf[f].m_reve[1],
                         top.m_topf[f].m_reve[2], top.m_topf[f].m_reve[3]};
    d += "\nf" + std::to_string(f);
    add(top.m_topf[f].m_topei, 4);
    add(reve, 4);
  }
  return d;
}

// The small mesh and its padded twin agree: lists, face entries (the padding faces are all
// zero) and validity.
void ExpectSameAsGeneral(const ON_Mesh& small, const ON_Mesh& padded) {
  const ON_MeshTopology& a = small.Topology();
  const ON_MeshTopology& b = padded.Topology();
  // faces counts only the small mesh's faces. These are also the leading faces of the padded twin,
  // because Padded appends after them.
  const int faces = small.FaceCount();
  EXPECT_EQ(Describe(a, faces), Describe(b, faces));
  // The padded twin must keep one topology face per mesh face, including the eight inert ones, and
  // those must have all four edge slots at 0.
  ASSERT_EQ(b.m_topf.Count(), faces + kPaddingFaces);
  for (int f = faces; f < b.m_topf.Count(); ++f)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.m_topf[f].m_topei[k], 0);
  // With no face of its own, the padded mesh has faces but no edges.
  if (faces > 0) {
    EXPECT_EQ(a.IsValid(), b.IsValid());
  }
}

// A named small mesh: its points in order, then its faces as index lists.
struct SmallMeshCase {
  const char* name;
  std::vector<ON_3dPoint> points;
  std::vector<std::vector<int>> faces;  // three indices: triangle, four: quad
  bool doubles;                         // vertices through SetVertex (with doubles)
};

// Lets gtest print a case by its name instead of dumping its vectors.
void PrintTo(const SmallMeshCase& c, std::ostream* os) { *os << c.name; }

// With doubles set, each point goes through SetVertex at the next index. Otherwise it is appended
// straight to the float array m_V. Each face goes at the next face index.
ON_Mesh Build(const SmallMeshCase& c) {
  ON_Mesh m;
  for (const ON_3dPoint& p : c.points) {
    if (c.doubles)
      m.SetVertex(m.VertexCount(), p);
    else
      m.m_V.Append(ON_3fPoint(p));
  }
  for (const auto& f : c.faces) {
    if (f.size() == 3)
      m.SetTriangle(m.FaceCount(), f[0], f[1], f[2]);
    else
      m.SetQuad(m.FaceCount(), f[0], f[1], f[2], f[3]);
  }
  return m;
}

class SmallTopology : public ::testing::TestWithParam<SmallMeshCase> {};

TEST_P(SmallTopology, IsWhatTheGeneralPathBuilds) {
  // The same small mesh is compared with its padded copy, so any difference comes from the two
  // build paths.
  const ON_Mesh small = Build(GetParam());
  ExpectSameAsGeneral(small, Padded(small));
}

// The validity answer follows later edits of the mesh, as the general check does.
TEST_P(SmallTopology, ValidityFollowsLaterEdits) {
  ON_Mesh small = Build(GetParam());
  ON_Mesh padded = Padded(small);
  // As in ExpectSameAsGeneral, a faceless mesh's validity is not compared.
  if (small.FaceCount() == 0) return;
  // Both topologies are built here, before the edits, so the later IsValid calls run on edited
  // meshes while the old topology is still cached.
  EXPECT_EQ(small.Topology().IsValid(), padded.Topology().IsValid());
  // Vertex 1 moved onto vertex 0, then the first face turned around, then a vertex dropped.
  for (ON_Mesh* m : {&small, &padded}) m->m_V[1] = m->m_V[0];
  EXPECT_EQ(small.Topology().IsValid(), padded.Topology().IsValid());
  // Swapping the first two indices reverses face 0's winding. The same edit is made on both
  // meshes, so their answers must still match.
  for (ON_Mesh* m : {&small, &padded}) std::swap(m->m_F[0].vi[0], m->m_F[0].vi[1]);
  EXPECT_EQ(small.Topology().IsValid(), padded.Topology().IsValid());
  // Dropping the last vertex can leave face indices past the end of m_V, and both validity answers
  // must still agree.
  for (ON_Mesh* m : {&small, &padded}) m->m_V.SetCount(m->m_V.Count() - 1);
  EXPECT_EQ(small.Topology().IsValid(), padded.Topology().IsValid());
  // Rebuilt after the edits, both agree again.
  small.DestroyTopology();
  padded.DestroyTopology();
  // The rebuilt topologies come from the edited meshes, so this compares the two paths on inputs
  // that no named case lists.
  ExpectSameAsGeneral(small, padded);
}

const double kNan = std::nan("");

// The cases cover shared and turned faces, and corners that coincide in double, only in float, or
// across faces. They also cover NaN and signed-zero coordinates, indices past the end or negative,
// repeated indices, meshes with no faces, and an unused vertex. The two 1.00000001 rows differ
// only in the doubles flag, so the float row is built through m_V.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmallTopology,
    ::testing::Values(
        SmallMeshCase{"one_triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true},
        SmallMeshCase{"one_triangle_floats", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false},
        SmallMeshCase{"one_triangle_turned", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 1, 0}}, true},
        SmallMeshCase{"two_triangles_sharing_an_edge",
                      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, true},
        SmallMeshCase{"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, true},
        SmallMeshCase{"quad_and_triangle_on_it",
                      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {2, 1, 0}}, true},
        SmallMeshCase{"coincident_corners", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true},
        SmallMeshCase{"all_corners_coincide", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 1, 2}}, true},
        SmallMeshCase{"coincident_across_triangles",
                      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {3, 2, 0}}, true},
        SmallMeshCase{"coincident_only_as_floats",
                      {{0, 0, 0}, {1, 0, 0}, {1.00000001, 0, 0}}, {{0, 1, 2}}, false},
        SmallMeshCase{"distinct_only_as_doubles",
                      {{0, 0, 0}, {1, 0, 0}, {1.00000001, 0, 0}}, {{0, 1, 2}}, true},
        SmallMeshCase{"zero_signs", {{0, 0, 0}, {-0.0, 0, -0.0}, {0, 1, 0}}, {{0, 1, 2}}, true},
        SmallMeshCase{"nan_corners", {{kNan, 0, 0}, {kNan, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true},
        SmallMeshCase{"index_past_the_end", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}, true},
        SmallMeshCase{"negative_index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, -1, 2}}, true},
        SmallMeshCase{"good_and_out_of_range",
                      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 7}}, true},
        SmallMeshCase{"repeated_index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, true},
        SmallMeshCase{"folded_quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 1}}, true},
        SmallMeshCase{"quad_with_coincident_corners",
                      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}}, true},
        SmallMeshCase{"same_triangle_twice", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}}, true},
        SmallMeshCase{"vertices_only", {{0, 0, 0}, {1, 0, 0}}, {}, true},
        SmallMeshCase{"unused_vertex", {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {0, 1, 0}}, {{0, 1, 3}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Many more small meshes: every small path input drawn from a few locations and indices.
TEST(SmallTopology, AgreesWithTheGeneralPathOnManyMeshes) {
  // There are only three locations, so drawn points often coincide.
  const ON_3dPoint locations[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The seed is fixed, so every run draws the same 3000 meshes.
  uint32_t state = 12345;
  // Advances state by a linear congruential step, then returns its upper 16 bits reduced modulo n,
  // a value in [0, n).
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) % n);
  };
  for (int round = 0; round < 3000; ++round) {
    // next(2) chooses doubles or floats; then come 1 to 4 vertices and 0 to 2 faces of 3 or 4
    // corners.
    SmallMeshCase c{"drawn", {}, {}, next(2) == 0};
    const int vertices = 1 + next(4);
    for (int i = 0; i < vertices; ++i) c.points.push_back(locations[next(3)]);
    const int faces = next(3);
    for (int f = 0; f < faces; ++f) {
      std::vector<int> face;
      const int corners = 3 + next(2);
      // At most 4 vertices exist (indices 0..3), so -1 and 4 are always out of range, and meshes
      // with fewer vertices get more out-of-range corners.
      for (int k = 0; k < corners; ++k) face.push_back(next(6) - 1);  // -1 .. 4
      c.faces.push_back(face);
    }
    const ON_Mesh small = Build(c);
    // On failure, the report includes the small mesh's topology text.
    SCOPED_TRACE(Describe(small.Topology(), faces));
    ExpectSameAsGeneral(small, Padded(small));
    // Stops at the first failing mesh so one defect does not produce thousands of reports.
    if (HasFailure()) return;
  }
}

// Tessellation on several threads at once: each thread builds, tests and drops one-triangle
// meshes while the others do, and hands every other result mesh to the main thread to drop.
TEST(SmallTopology, ThreadsBuildAndDropTheirOwnMeshes) {
  constexpr int kThreads = 4;
  constexpr int kTriangles = 2000;
  // There is one result slot and one counter per thread. Each thread writes only index t, and the
  // main thread reads them only after every join.
  std::vector<ON_Mesh> results(kThreads);
  std::vector<int> accepted(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results, &accepted] {
      ON_Mesh work;
      for (int i = 0; i < kTriangles; ++i) {
        const float x = static_cast<float>(i);
        ON_Mesh one(1, 3, false, false);
        one.SetVertex(0, ON_3fPoint(x, static_cast<float>(t), 0));
        one.SetVertex(1, ON_3fPoint(x + 1, static_cast<float>(t), 0));
        // Every third triangle has coincident corners.
        one.SetVertex(2, i % 3 == 0 ? ON_3fPoint(x + 1, static_cast<float>(t), 0)
                                    : ON_3fPoint(x, static_cast<float>(t) + 1, 0));
        one.SetTriangle(0, 0, 1, 2);
        // Rejected triangles are skipped before Append, so only accepted ones reach work.
        if (!one.Topology().IsValid()) continue;
        work.Append(one);
        ++accepted[t];
      }
      // The slot then owns the thread's combined mesh.
      results[t] = std::move(work);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    // Triangle i is rejected when i % 3 == 0. For 2000 triangles that is i = 0, 3, …, 1998, which
    // is 667 of them, and (2000 + 2) / 3 = 667, leaving 1333 accepted.
    EXPECT_EQ(accepted[t], kTriangles - (kTriangles + 2) / 3);
    ASSERT_EQ(results[t].FaceCount(), accepted[t]);
    // Append keeps each triangle's 3 vertices without merging, so face f starts at vertex 3f.
    ASSERT_EQ(results[t].VertexCount(), 3 * accepted[t]);
    for (int f = 0; f < results[t].FaceCount(); ++f) {
      const ON_MeshFace& face = results[t].m_F[f];
      ASSERT_EQ(face.vi[0], 3 * f);
      // Only triangles with i % 3 != 0 survive, and their third corner is (x, t + 1), so its y
      // names the thread that built it.
      ASSERT_EQ(results[t].m_V[face.vi[2]].y, static_cast<float>(t) + 1);
    }
  }
}

// The per-triangle acceptance and append flow of body tessellation, on a small strip.
TEST(Topology, TriangleByTriangleBuildThenCombine) {
  const ON_3dPoint corners[][3] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      {{1, 0, 0}, {1, 0, 0}, {1, 1, 0}},  // dropped: coincident corners
      {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
  };
  ON_Mesh work;
  int accepted = 0;
  for (const auto& t : corners) {
    ON_Mesh one(1, 3, false, false);
    for (int k = 0; k < 3; ++k) one.SetVertex(k, t[k]);
    one.SetTriangle(0, 0, 1, 2);
    if (!one.Topology().IsValid()) continue;
    work.Append(one);
    ++accepted;
  }
  EXPECT_EQ(accepted, 3);
  // 3 accepted triangles with 3 vertices each, and Append merges nothing.
  ASSERT_EQ(work.VertexCount(), 9);
  // The 9 vertices sit at 5 locations, (0,0), (1,0), (0,1), (1,1) and (2,0), so combining leaves
  // 5.
  EXPECT_TRUE(work.CombineIdenticalVertices(true, true));
  EXPECT_EQ(work.VertexCount(), 5);
  EXPECT_TRUE(work.IsValid());
  // result starts with one vertex and one color. Assigning work replaces all of it, so the color
  // array ends empty because work has none.
  ON_Mesh result = MakeMesh({{9, 9, 9}}, {});
  result.m_C.Append(ON_Color(1, 1, 1));
  result = work;
  EXPECT_EQ(result.VertexCount(), 5);
  EXPECT_EQ(result.FaceCount(), 3);
  EXPECT_EQ(result.m_C.Count(), 0);
}

}  // namespace
