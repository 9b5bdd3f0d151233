/*
 * Checks opennurbs' perpendicular-vector helper, the ON_Plane constructors, world plane, PointAt
 * and Transform, and ON_TriangleNormal against hand-worked frames. Each parameterized suite pairs
 * a case struct with one TEST_P body, and the case tables hold exact expected results. Standalone
 * tests cover zero, parallel, collapsing and degenerate inputs. The file-scope roots r13, r14 and
 * r3 exist only so those tables can spell out normalized vectors exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs.h"

namespace {

// Compares component by component with an absolute tolerance of 1e-15, so only rounding from
// square roots and divisions passes; callers loosen it through the last argument.
void ExpectVector(const ON_3dVector& v, double x, double y, double z, double tol = 1e-15) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// ---------------------------------------------------------------------------------------------
// ON_PerpendicularTo: from the two largest components, with the ties broken in a fixed order.

struct PerpendicularCase {
  ON_3dVector v;
  ON_3dVector expected;
};

class PerpendicularTo : public ::testing::TestWithParam<PerpendicularCase> {};

TEST_P(PerpendicularTo, UsesTheTwoLargestComponents) {
  const PerpendicularCase& c = GetParam();
  // Seeded with (9,9,9) so that a call which forgot to write p would fail the equality below
  // instead of passing by accident.
  ON_3dVector p(9.0, 9.0, 9.0);
  EXPECT_TRUE(ON_PerpendicularTo(c.v, p));
  EXPECT_EQ(p, c.expected);
  // Exact zero is expected, not a near one: the result reuses the input's own components swapped
  // and negated, so for (1,2,3) the dot product is 0 + 6 - 6 with no rounding.
  EXPECT_EQ(p * c.v, 0.0);
}

// Worked case: for (1,2,3) the two largest components are y = 2 and z = 3, so x is dropped and the
// answer is (0, 3, -2). In the tie (1,1,1) the x,y pair wins, giving (-1, 1, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, PerpendicularTo,
    ::testing::Values(
        // Distinct magnitudes, every ordering.
        PerpendicularCase{{1, 2, 3}, {0, 3, -2}}, PerpendicularCase{{1, 3, 2}, {0, -2, 3}},
        PerpendicularCase{{2, 1, 3}, {3, 0, -2}}, PerpendicularCase{{2, 3, 1}, {3, -2, 0}},
        PerpendicularCase{{3, 1, 2}, {-2, 0, 3}}, PerpendicularCase{{3, 2, 1}, {-2, 3, 0}},
        // Ties.
        PerpendicularCase{{1, 1, 0}, {-1, 1, 0}}, PerpendicularCase{{0, 1, 1}, {0, -1, 1}},
        PerpendicularCase{{1, 0, 1}, {-1, 0, 1}}, PerpendicularCase{{1, 1, 1}, {-1, 1, 0}},
        PerpendicularCase{{0, 0, -1}, {-1, 0, 0}}, PerpendicularCase{{-4, 0, 0}, {0, -4, 0}}));

TEST(PerpendicularTo, ZeroVectorGivesZeroAndFalse) {
  ON_3dVector p(9.0, 9.0, 9.0);
  // Even on failure the output is overwritten: the (9,9,9) seed must come back as the zero vector.
  EXPECT_FALSE(ON_PerpendicularTo(ON_3dVector(0, 0, 0), p));
  EXPECT_TRUE(p.IsZero());
}

// ---------------------------------------------------------------------------------------------
// ON_Plane from a point and a normal.

struct PlaneCase {
  const char* name;
  ON_3dVector normal;
  ON_3dVector x, y;  // expected unit axes
};

class PlaneFromNormal : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneFromNormal, ChoosesTheXAxisLikeOpenNurbs) {
  const PlaneCase& c = GetParam();
  const ON_3dPoint origin(1.0, -2.0, 3.0);
  // Scaling the normal by 7.5 must give the same axes, so the constructor has to normalize rather
  // than keep the input length.
  for (double scale : {1.0, 7.5}) {  // the normal's length does not matter
    const ON_Plane plane(origin, c.normal * scale);
    SCOPED_TRACE(scale);
    EXPECT_TRUE(plane.IsValid());
    EXPECT_EQ(plane.origin, origin);
    // The expected z axis is the input normal divided by its length, for example (1,2,3)/sqrt14.
    const ON_3dVector z = c.normal / c.normal.Length();
    ExpectVector(plane.zaxis, z.x, z.y, z.z);
    ExpectVector(plane.xaxis, c.x.x, c.x.y, c.x.z);
    ExpectVector(plane.yaxis, c.y.x, c.y.y, c.y.z);
    // y = z x x: a right-handed frame.
    const ON_3dVector zx = ON_CrossProduct(plane.zaxis, plane.xaxis);
    // Checked separately from the table so that a wrong y-axis sign would fail even if a table row
    // were mistyped.
    ExpectVector(plane.yaxis, zx.x, zx.y, zx.z);
  }
}

// sqrt13 is the length of the oblique case's x axis (0,3,-2), and sqrt14 that of its normal
// (1,2,3).
const double r13 = std::sqrt(13.0);
const double r14 = std::sqrt(14.0);

// In the Oblique row the x axis is exactly the ON_PerpendicularTo result for (1,2,3), normalized.
// MinusZ shows the flip: with z = (0,0,-1) and x = (-1,0,0), z x x = (0,1,0).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneFromNormal,
    ::testing::Values(
        PlaneCase{"PlusZ", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        PlaneCase{"MinusZ", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        PlaneCase{"PlusX", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        PlaneCase{"PlusY", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        // y = z x x = (1,2,3)/sqrt14 x (0,3,-2)/sqrt13 = (-13, 2, 3)/sqrt(14*13).
        PlaneCase{"Oblique", {1, 2, 3}, {0, 3 / r13, -2 / r13},
                  {-13 / (r13 * r14), 2 / (r13 * r14), 3 / (r13 * r14)}}),
    [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

TEST(Plane, ZeroNormalGivesZeroAxesAndAnInvalidPlane) {
  ON_Plane plane;
  // The origin is still stored even though the normal is refused, while all three axes are zeroed.
  EXPECT_FALSE(plane.CreateFromNormal(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 0)));
  EXPECT_EQ(plane.origin, ON_3dPoint(1, 2, 3));
  EXPECT_TRUE(plane.xaxis.IsZero());
  EXPECT_TRUE(plane.yaxis.IsZero());
  EXPECT_TRUE(plane.zaxis.IsZero());
  EXPECT_FALSE(plane.IsValid());
  EXPECT_FALSE(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0)).IsValid());
}

// The default constructor and ON_Plane::World_xy must agree. PointAt(s, t) is origin + s*x + t*y:
// (1,1,1) + 2*(0,1,0) + 3*(0,0,1) = (1,3,4).
TEST(Plane, DefaultIsTheWorldXyPlaneAndPointAtWalksTheAxes) {
  for (const ON_Plane& plane : {ON_Plane(), ON_Plane::World_xy}) {
    EXPECT_TRUE(plane.IsValid());
    EXPECT_EQ(plane.origin, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(plane.xaxis, ON_3dVector(1, 0, 0));
    EXPECT_EQ(plane.yaxis, ON_3dVector(0, 1, 0));
    EXPECT_EQ(plane.zaxis, ON_3dVector(0, 0, 1));
  }
  // Plane through (1,1,1) with normal +X: x axis +Y, y axis +Z.
  const ON_Plane side(ON_3dPoint(1, 1, 1), ON_3dVector(1, 0, 0));
  EXPECT_EQ(side.PointAt(2.0, 3.0), ON_3dPoint(1, 3, 4));
}

TEST(Plane, FrameKeepsXAndStraightensY) {
  // Worked case: x = (2,0,0) normalizes to (1,0,0); the y direction (1,3,0) loses its x part,
  // leaving (0,3,0), which normalizes to (0,1,0); z = x x y = (0,0,1).
  const ON_Plane plane(ON_3dPoint(0, 0, 5), ON_3dVector(2, 0, 0), ON_3dVector(1, 3, 0));
  EXPECT_TRUE(plane.IsValid());
  EXPECT_EQ(plane.xaxis, ON_3dVector(1, 0, 0));
  EXPECT_EQ(plane.yaxis, ON_3dVector(0, 1, 0));
  EXPECT_EQ(plane.zaxis, ON_3dVector(0, 0, 1));
  // Parallel directions give no plane.
  EXPECT_FALSE(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 1, 0), ON_3dVector(2, 2, 0)).IsValid());
}

TEST(Plane, TransformMovesTheOriginAndTurnsTheFrame) {
  ON_Plane plane(ON_3dPoint(1, 0, 0), ON_3dVector(0, 0, 1));
  ON_Xform rotation;
  // A quarter turn about +Z through the world origin sends (1,0,0) to (0,1,0) and (0,1,0) to
  // (-1,0,0), which gives the expected origin and axes below.
  rotation.Rotation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  ASSERT_TRUE(plane.Transform(rotation));
  EXPECT_TRUE(plane.IsValid());
  ExpectVector(ON_3dVector(plane.origin), 0, 1, 0);
  ExpectVector(plane.xaxis, 0, 1, 0);
  ExpectVector(plane.yaxis, -1, 0, 0);
  ExpectVector(plane.zaxis, 0, 0, 1);

  // A translation moves only the origin; the axes must stay as the rotation left them.
  ASSERT_TRUE(plane.Transform(ON_Xform::TranslationTransformation(0, 0, 4)));
  ExpectVector(ON_3dVector(plane.origin), 0, 1, 4);
  ExpectVector(plane.xaxis, 0, 1, 0);

  // A map that flattens the plane fails and leaves it as it was.
  const ON_Plane before = plane;
  // Scaling x and y by zero collapses the frame, so Transform must return false and leave origin
  // and axes bit-for-bit unchanged.
  EXPECT_FALSE(plane.Transform(ON_Xform::DiagonalTransformation(0.0, 0.0, 1.0)));
  EXPECT_EQ(plane.origin, before.origin);
  EXPECT_EQ(plane.xaxis, before.xaxis);
  EXPECT_EQ(plane.yaxis, before.yaxis);
}

// ---------------------------------------------------------------------------------------------
// ON_TriangleNormal: unit (B-A)x(C-A).

struct TriangleNormalCase {
  const char* name;
  ON_3dPoint a, b, c;
  ON_3dVector expected;
};

class TriangleNormal : public ::testing::TestWithParam<TriangleNormalCase> {};

TEST_P(TriangleNormal, FollowsTheRightHandRule) {
  const TriangleNormalCase& c = GetParam();
  const ON_3dVector n = ON_TriangleNormal(c.a, c.b, c.c);
  ExpectVector(n, c.expected.x, c.expected.y, c.expected.z);
}

// The oblique triangle's edges (-1,1,0) and (-1,0,1) cross to (1,1,1), whose unit form has every
// component 1/sqrt3.
const double r3 = 1.0 / std::sqrt(3.0);

// Swapping B and C, as Clockwise does, flips the sign. FarFromTheOrigin uses edges (2,0,0) and
// (0,3,0), so the large coordinates cancel exactly before the cross product. InXzPlane gives
// (0,0,1) x (1,0,0) = (0,1,0).
INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleNormal,
    ::testing::Values(
        TriangleNormalCase{"CounterClockwiseFromPlusZ", {0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 1}},
        TriangleNormalCase{"Clockwise", {0, 0, 0}, {0, 2, 0}, {4, 0, 0}, {0, 0, -1}},
        TriangleNormalCase{"Oblique", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {r3, r3, r3}},
        TriangleNormalCase{"FarFromTheOrigin", {1e6, 1e6, 5}, {1e6 + 2, 1e6, 5}, {1e6, 1e6 + 3, 5},
                           {0, 0, 1}},
        TriangleNormalCase{"InXzPlane", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<TriangleNormalCase>& info) {
      return std::string(info.param.name);
    });

TEST(TriangleNormal, DegenerateTrianglesGiveExactlyZero) {
  // r continues the line through p and q, and the other calls repeat points, so each cross product
  // is zero and the test demands exactly 0.0, not just something tiny.
  const ON_3dPoint p(1, 2, 3), q(4, 6, 8), r(7, 10, 13);  // r = q + (q - p)
  for (const ON_3dVector& n :
       {ON_TriangleNormal(p, q, r), ON_TriangleNormal(p, p, q), ON_TriangleNormal(p, q, q),
        ON_TriangleNormal(q, p, q), ON_TriangleNormal(p, p, p)}) {
    EXPECT_EQ(n.x, 0.0);
    EXPECT_EQ(n.y, 0.0);
    EXPECT_EQ(n.z, 0.0);
  }
}

TEST(TriangleNormal, TinyTriangleIsScaledByItsLargestComponent) {
  // (B-A)x(C-A) = (0, -1e-320, 1e-320): below DBL_MIN, so the result is (0, -1, 1).
  const ON_3dVector n =
      ON_TriangleNormal(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-160, 0, 0), ON_3dPoint(0, 1e-160, 1e-160));
  // Exact equality means the result keeps length sqrt2: each component is divided by the largest
  // magnitude, 1e-320 / 1e-320 = 1, and is not brought to unit length.
  EXPECT_EQ(n, ON_3dVector(0, -1, 1));
}

}  // namespace
