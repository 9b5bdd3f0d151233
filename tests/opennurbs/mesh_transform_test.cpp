/*
 * Checks ON_Mesh's Rotate, Transform and Translate. The tests cover where vertices, vertex normals
 * and face normals end up, how empty meshes and zero angles are answered, when the
 * double-precision array m_dV appears, and when the cached topology is dropped. Each test builds a
 * mesh with a helper, applies one transformation, and compares coordinates exactly or within a
 * small tolerance.
 */
#include <gtest/gtest.h>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

// π/2 in double precision.
const double kQuarterTurn = 1.5707963267948966;

TEST(MeshTransform, QuarterTurnAboutXMakesYUpZUp) {
  ON_Mesh m = MakeMesh({{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  for (int i = 0; i < 3; ++i) m.m_N.Append(ON_3fVector(0, 0, 1));
  EXPECT_TRUE(m.Rotate(kQuarterTurn, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0)));
  // A +90° turn about x maps (x, y, z) to (x, −z, y), so (1,2,3) goes to (1,−3,2).
  EXPECT_EQ(m.m_V[0], ON_3fPoint(1, -3, 2));
  EXPECT_EQ(m.m_V[1], ON_3fPoint(0, 0, 1));
  EXPECT_EQ(m.m_V[2], ON_3fPoint(0, -1, 0));
  // The double copy in m_dV moves together with m_V.
  EXPECT_EQ(m.m_dV[0], ON_3dPoint(1, -3, 2));
  // Vertex normals turn with the rotation: (0,0,1) becomes (0,−1,0).
  EXPECT_EQ(m.m_N[0], ON_3fVector(0, -1, 0));
  EXPECT_TRUE(m.IsValid());
}

TEST(MeshTransform, AngleZeroChangesNothingEvenOnAnEmptyMesh) {
  ON_Mesh empty;
  EXPECT_TRUE(empty.Rotate(0.0, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0)));
  // With a nonzero angle the empty mesh is refused, and so is an identity Transform. A zero angle
  // is accepted even on an empty mesh, and below even with a zero axis.
  EXPECT_FALSE(empty.Rotate(kQuarterTurn, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0)));
  EXPECT_FALSE(empty.Transform(ON_Xform::IdentityTransformation));

  ON_Mesh m = MakeFloatMesh({{0.1f, 0.2f, 0.3f}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_TRUE(m.Rotate(0.0, ON_3dVector(0, 0, 0), ON_3dPoint(5, 5, 5)));
  EXPECT_EQ(m.m_V[0], ON_3fPoint(0.1f, 0.2f, 0.3f));
}

TEST(MeshTransform, PlacementMatrixWithHomogeneousDivide) {
  ON_Mesh m = MakeFloatMesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  ON_Xform x = ON_Xform::IdentityTransformation;
  x[0][3] = 100.0;
  x[2][3] = 20.0;
  // The homogeneous result is divided by w = 2, so vertex (1,0,0) becomes ((1 + 100)/2, 0, (0 +
  // 20)/2) = (50.5, 0, 10).
  x[3][3] = 2.0;
  EXPECT_TRUE(m.Transform(x));
  EXPECT_EQ(m.m_V[0], ON_3fPoint(50.5f, 0, 10));
  EXPECT_EQ(m.m_dV.Count(), 0);  // small coordinates stay single precision only
}

// A translation by dx along x, applied to a float mesh. doubles_created says whether m_dV should
// then hold 3 points.
struct PrecisionCase {
  const char* name;
  float first_x;  // x of the first vertex; the others lie in [0,1]
  double dx;
  bool doubles_created;
};

class TransformPrecision : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(TransformPrecision, KeepsDoublesBeyondSinglePrecision) {
  const PrecisionCase& c = GetParam();
  ON_Mesh m = MakeFloatMesh({{c.first_x, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ASSERT_TRUE(m.Translate(ON_3dVector(c.dx, 0, 0)));
  EXPECT_EQ(m.m_dV.Count(), c.doubles_created ? 3 : 0);
  if (c.doubles_created) {
    EXPECT_EQ(m.m_dV[0].x, c.dx + c.first_x);  // exact in double, not in float
    EXPECT_TRUE(m.HasSynchronizedDoubleAndSinglePrecisionVertices());
  }
}

// min_at_131072 moves every x to at least 131072 and max_below_minus_131072 moves every x to at
// most −131072; both create doubles. straddling_zero spans −499000 to 1001 and does not.
// magnitude_beyond_1048576 reaches −1049000.25 even though its largest x is −999.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformPrecision,
    ::testing::Values(PrecisionCase{"small", 0.25f, 1000.0, false},
                      PrecisionCase{"min_at_131072", 0.25f, 131072.0, true},
                      PrecisionCase{"max_below_minus_131072", 0.25f, -131073.0, true},
                      PrecisionCase{"straddling_zero", -500000.0f, 1000.0, false},
                      PrecisionCase{"magnitude_beyond_1048576", -1048000.0f, -1000.25, true},
                      PrecisionCase{"already_large_before", 2000000.0f, -2000000.0, true},
                      PrecisionCase{"million", 0.25f, 1e6 + 0.001, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Mirroring z reverses the triangle's orientation, yet the expected normal stays (0,0,1) instead
// of the plain image (0,0,−1).
TEST(MeshTransform, MirrorKeepsNormalsWithTheWinding) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  for (int i = 0; i < 3; ++i) m.m_N.Append(ON_3fVector(0, 0, 1));
  EXPECT_TRUE(m.Transform(ON_Xform::DiagonalTransformation(1.0, 1.0, -1.0)));
  EXPECT_EQ(m.m_N[0], ON_3fVector(0, 0, 1));

  // A uniform scale by 2 leaves normals at unit length.
  EXPECT_TRUE(m.Transform(ON_Xform::DiagonalTransformation(2.0)));
  EXPECT_NEAR(m.m_N[1].Length(), 1.0, 1e-7);
}

TEST(MeshTransform, FaceNormalsAreRecomputed) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  m.m_FN.Append(ON_3fVector(0, 0, 1));
  EXPECT_TRUE(m.Rotate(kQuarterTurn, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0)));
  // The stored face normal is replaced by the rotated one, so (0,0,1) becomes (0,−1,0).
  EXPECT_EQ(m.m_FN[0], ON_3fVector(0, -1, 0));
}

TEST(MeshTransform, OnlySingularTransformsDropTopology) {
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ASSERT_TRUE(m.Topology().IsValid());
  // A rotation keeps the topology cache, while scaling z by 0 is singular and drops it.
  EXPECT_TRUE(m.Rotate(0.3, ON_3dVector(0, 1, 1), ON_3dPoint(1, 2, 3)));
  EXPECT_TRUE(m.TopologyExists());
  EXPECT_TRUE(m.Transform(ON_Xform::DiagonalTransformation(1.0, 1.0, 0.0)));
  EXPECT_FALSE(m.TopologyExists());
}

TEST(MeshTransform, ZeroAxisScalesUniformly) {
  ON_Mesh m = MakeFloatMesh({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{0, 1, 2}});
  // With a zero axis, the expected outcome is a uniform scale by cos(π/3) = 0.5, taking 2 to 1 on
  // each axis.
  EXPECT_TRUE(m.Rotate(ON_PI / 3.0, ON_3dVector(0, 0, 0), ON_3dPoint(0, 0, 0)));
  EXPECT_NEAR(m.m_V[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(m.m_V[1].y, 1.0f, 1e-6f);
}

}  // namespace
