#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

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
  ON_Mesh m(1, 3, false, false);
  m.SetVertex(0, t.a);
  m.SetVertex(1, t.b);
  m.SetVertex(2, t.c);
  m.SetTriangle(0, 0, 1, 2);
  const ON_MeshTopology& top = m.Topology();
  EXPECT_EQ(top.IsValid(), t.valid);
  EXPECT_EQ(top.m_topv.Count(), t.topv);
  EXPECT_EQ(top.m_tope.Count(), t.tope);
  ASSERT_EQ(top.m_topf.Count(), 1);
  if (!t.valid) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(top.m_topf[0].m_topei[k], 0);
  }
}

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

std::vector<int> List(const int* p, int n) { return std::vector<int>(p, p + n); }

TEST(Topology, GroupsCoincidentVerticesAndOrdersEdges) {
  // Vertex 4 sits where vertex 2 is.
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}},
                       {{0, 1, 2}, {0, 4, 3}});
  const ON_MeshTopology& top = m.Topology();
  ASSERT_TRUE(top.IsValid());
  ASSERT_EQ(top.m_topv.Count(), 4);
  EXPECT_EQ(List(top.m_topv[2].m_vi, top.m_topv[2].m_v_count), (std::vector<int>{2, 4}));
  EXPECT_EQ(List(top.m_topv_map.Array(), 5), (std::vector<int>{0, 1, 2, 3, 2}));

  const int ends[5][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}};
  ASSERT_EQ(top.m_tope.Count(), 5);
  for (int e = 0; e < 5; ++e) {
    EXPECT_EQ(top.m_tope[e].m_topvi[0], ends[e][0]) << e;
    EXPECT_EQ(top.m_tope[e].m_topvi[1], ends[e][1]) << e;
  }
  EXPECT_EQ(List(top.m_tope[1].m_topfi, top.m_tope[1].m_topf_count), (std::vector<int>{0, 1}));
  EXPECT_EQ(List(top.m_topv[0].m_topei, top.m_topv[0].m_tope_count),
            (std::vector<int>{0, 1, 2}));

  const ON_MeshTopologyFace& f0 = top.m_topf[0];
  EXPECT_EQ(List(f0.m_topei, 4), (std::vector<int>{1, 0, 3, 3}));
  EXPECT_EQ(f0.m_reve[0], 1);
  EXPECT_EQ(f0.m_reve[1], 0);
  EXPECT_EQ(f0.m_reve[2], 0);
  EXPECT_EQ(f0.m_reve[3], 0);
}

TEST(Topology, QuadGetsFourEdges) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {});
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
  m.DestroyTopology();
  EXPECT_EQ(m.Topology().m_topv.Count(), 2);
  EXPECT_FALSE(m.Topology().IsValid());

  const ON_Mesh empty;
  EXPECT_FALSE(empty.Topology().IsValid());
  EXPECT_EQ(empty.Topology().m_topv.Count(), 0);
}

// Topologies built one after another (their storage is recycled) stay independent.
TEST(Topology, SuccessiveTopologiesDoNotShareState) {
  ON_Mesh quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}}, {});
  quad.SetQuad(0, 0, 1, 2, 3);
  quad.SetTriangle(1, 0, 2, 4);
  ASSERT_TRUE(quad.Topology().IsValid());
  quad.DestroyTopology();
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
  EXPECT_EQ(quad.Topology().m_tope.Count(), 5);
  EXPECT_TRUE(quad.Topology().IsValid());
}

TEST(Topology, NanCornerIsItsOwnVertex) {
  ON_Mesh m(1, 3, false, false);
  m.SetVertex(0, ON_3dPoint(0, 0, 0));
  m.SetVertex(1, ON_3dPoint(std::nan(""), 0, 0));
  m.SetVertex(2, ON_3dPoint(std::nan(""), 0, 0));
  m.SetTriangle(0, 0, 1, 2);
  EXPECT_EQ(m.Topology().m_topv.Count(), 3);
  EXPECT_TRUE(m.Topology().IsValid());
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
  ASSERT_EQ(work.VertexCount(), 9);
  EXPECT_TRUE(work.CombineIdenticalVertices(true, true));
  EXPECT_EQ(work.VertexCount(), 5);
  EXPECT_TRUE(work.IsValid());
  ON_Mesh result = MakeMesh({{9, 9, 9}}, {});
  result.m_C.Append(ON_Color(1, 1, 1));
  result = work;
  EXPECT_EQ(result.VertexCount(), 5);
  EXPECT_EQ(result.FaceCount(), 3);
  EXPECT_EQ(result.m_C.Count(), 0);
}

}  // namespace
