#include <gtest/gtest.h>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

// Two triangles sharing the edge (1,0,0)-(0,1,0), each with its own three vertices.
ON_Mesh SplitSquare() {
  return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                  {{0, 1, 2}, {3, 4, 5}});
}

// Face corner positions survive the renumbering.
void ExpectSameFaceCorners(const ON_Mesh& before, const ON_Mesh& after) {
  ASSERT_EQ(before.FaceCount(), after.FaceCount());
  for (int f = 0; f < before.FaceCount(); ++f)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(before.m_V[before.m_F[f].vi[k]], after.m_V[after.m_F[f].vi[k]]) << f << "," << k;
}

TEST(CombineIdenticalVertices, SharesCornersInDescendingOrder) {
  const ON_Mesh before = SplitSquare();
  ON_Mesh m = before;
  ASSERT_TRUE(m.Topology().IsValid());
  EXPECT_TRUE(m.CombineIdenticalVertices(true, true));
  ASSERT_EQ(m.VertexCount(), 4);
  EXPECT_EQ(m.m_V[0], ON_3fPoint(1, 1, 0));
  EXPECT_EQ(m.m_V[1], ON_3fPoint(1, 0, 0));
  EXPECT_EQ(m.m_V[2], ON_3fPoint(0, 1, 0));
  EXPECT_EQ(m.m_V[3], ON_3fPoint(0, 0, 0));
  ExpectSameFaceCorners(before, m);
  EXPECT_EQ(m.m_dV.Count(), 4);
  EXPECT_TRUE(m.HasSynchronizedDoubleAndSinglePrecisionVertices());
  EXPECT_FALSE(m.TopologyExists());
  EXPECT_TRUE(m.IsValid());
  EXPECT_EQ(m.Topology().m_tope.Count(), 5);
}

TEST(CombineIdenticalVertices, NoDuplicateLeavesEverythingAsItWas) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_FALSE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.m_V[0], ON_3fPoint(0, 0, 0));  // not reordered
  EXPECT_EQ(m.m_F[0].vi[1], 1);
}

TEST(CombineIdenticalVertices, PositiveAndNegativeZeroAreIdentical) {
  ON_Mesh m = MakeFloatMesh({{0.0f, 1, 2}, {-0.0f, 1, 2}, {5, 5, 5}}, {});
  EXPECT_TRUE(m.CombineIdenticalVertices(false, false));
  EXPECT_EQ(m.VertexCount(), 2);
}

TEST(CombineIdenticalVertices, KeepsDegenerateFaces) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 1, 2}, {0, 3, 1}});
  EXPECT_TRUE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.VertexCount(), 2);
  EXPECT_EQ(m.FaceCount(), 2);
  EXPECT_FALSE(m.IsValid());
}

struct AttributeCase {
  const char* name;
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
  for (int i = 0; i < 6; ++i) {
    if (c.colours) m.m_C.Append(ON_Color(i, 0, 0));
    if (c.normals) m.m_N.Append(i < 3 ? ON_3fVector(0, 0, 1) : ON_3fVector(0, 1, 0));
  }
  const ON_Mesh before = m;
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
      m.SetTriangle(m.FaceCount(), v, v + 1, v + 2);
      m.SetTriangle(m.FaceCount(), v + 3, v + 4, v + 5);
    }
  const ON_Mesh before = m;
  ASSERT_TRUE(m.CombineIdenticalVertices(true, true));
  EXPECT_EQ(m.VertexCount(), (n + 1) * (n + 1));
  ExpectSameFaceCorners(before, m);
  EXPECT_TRUE(m.IsValid());
}

}  // namespace
