/*
 * Checks how ON_Color clamps and packs its channels, and how ON_Xform lays out its matrix, builds
 * its constants and makes rotations; it also covers the edge cases of ON_3dVector::Unitize. The
 * colour cases are a table: input channels, the channels read back, and the packed 32-bit value,
 * with red in the lowest byte and alpha in the highest. Transform tests apply matrices to points
 * and compare exactly where the arithmetic is exact. Where sines and cosines come in, they use
 * EXPECT_NEAR.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "opennurbs.h"

namespace {

struct ColorCase {
  int r, g, b, a;  // a < -1000: three-argument constructor
  int red, green, blue, alpha;
  // The unsigned conversion of the colour; the row with 0x11, 0x22, 0x33, 0x44 gives 0x44332211,
  // so red sits in the low byte.
  unsigned int packed;
};

class ColorConstruction : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorConstruction, ClampsChannelsAndPacksRedInTheLowByte) {
  const ColorCase& c = GetParam();
  // The sentinel picks the three-argument constructor, which the white row shows gives alpha 0.
  const ON_Color color = c.a < -1000 ? ON_Color(c.r, c.g, c.b) : ON_Color(c.r, c.g, c.b, c.a);
  EXPECT_EQ(color.Red(), c.red);
  EXPECT_EQ(color.Green(), c.green);
  EXPECT_EQ(color.Blue(), c.blue);
  EXPECT_EQ(color.Alpha(), c.alpha);
  EXPECT_EQ(static_cast<unsigned int>(color), c.packed);
}

// Third row: 300 clamps to 255 and -5 to 0, packing to 0x4D8000FF (alpha 77, blue 128, green 0,
// red 255); INT_MIN and INT_MAX clamp the same way, and alpha -1 clamps to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorConstruction,
    ::testing::Values(
        ColorCase{255, 255, 255, -9999, 255, 255, 255, 0, 0x00FFFFFFu},  // white: alpha 0
        ColorCase{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x44332211u},
        ColorCase{300, -5, 128, 77, 255, 0, 128, 77, 0x4D8000FFu},
        ColorCase{INT_MIN, 256, INT_MAX, -9999, 0, 255, 255, 0, 0x00FFFF00u},
        ColorCase{127, 63, 255, 255, 127, 63, 255, 255, 0xFFFF3F7Fu},
        ColorCase{1, 2, 3, -1, 1, 2, 3, 0, 0x00030201u}));

TEST(Color, DefaultIsBlackOpaqueAndSetRgbResetsAlpha) {
  ON_Color c;
  // Every channel of a default colour is zero, alpha included.
  EXPECT_EQ(static_cast<unsigned int>(c), 0u);
  c = ON_Color(10, 20, 30, 200);
  // SetRGB sets alpha back to 0, even though it was 200.
  c.SetRGB(1, 2, 3);
  EXPECT_EQ(c.Alpha(), 0);
  // SetAlpha clamps 999 to 255 and leaves the other channels alone.
  c.SetAlpha(999);
  EXPECT_EQ(c.Alpha(), 255);
  EXPECT_EQ(c.Red(), 1);
  EXPECT_EQ(static_cast<unsigned int>(ON_Color::UnsetColor), 0xFFFFFFFFu);
}

// Requires x to be exactly diagonal with the given entries, and every off-diagonal entry to be 0.
void ExpectDiagonal(const ON_Xform& x, double d0, double d1, double d2, double d3) {
  const double d[4] = {d0, d1, d2, d3};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(x[i][j], i == j ? d[i] : 0.0) << i << "," << j;
}

TEST(Xform, ConstructorsAndStatics) {
  ExpectDiagonal(ON_Xform(), 0, 0, 0, 1);  // not the identity
  ExpectDiagonal(ON_Xform(2.5), 2.5, 2.5, 2.5, 1);
  ExpectDiagonal(ON_Xform::IdentityTransformation, 1, 1, 1, 1);
  ExpectDiagonal(ON_Xform::ZeroTransformation, 0, 0, 0, 1);
  ExpectDiagonal(ON_Xform::Zero4x4, 0, 0, 0, 0);
}

TEST(Xform, RowColumnLayoutMapsColumnPoints) {
  // X[row][col] with translation in column 3: p -> X*p.
  ON_Xform x = ON_Xform::IdentityTransformation;
  // Column 3 holds the translation; with x[0][1] = 2, the point (1,3,5) maps to x = 1 + 6 + 100 =
  // 107, y = 3, z = 5 + 20 = 25.
  x[0][3] = 100.0;
  x[1][3] = 0.0;
  x[2][3] = 20.0;
  x[0][1] = 2.0;  // x' = x + 2y + 100
  const ON_3dPoint p = x * ON_3dPoint(1.0, 3.0, 5.0);
  EXPECT_EQ(p, ON_3dPoint(107.0, 3.0, 25.0));
  // Vectors ignore the translation.
  EXPECT_EQ(x * ON_3dVector(1.0, 3.0, 5.0), ON_3dVector(7.0, 3.0, 5.0));
  // Homogeneous divide by w.
  ON_Xform h = ON_Xform::IdentityTransformation;
  // With w = 2, the point (2,4,6) is divided down to (1,2,3).
  h[3][3] = 2.0;
  EXPECT_EQ(h * ON_3dPoint(2.0, 4.0, 6.0), ON_3dPoint(1.0, 2.0, 3.0));
  // (A*B)*p == A*(B*p).
  const ON_Xform t = ON_Xform::TranslationTransformation(1.0, 0.0, 0.0);
  const ON_Xform s = ON_Xform::DiagonalTransformation(2.0);
  // t * s applies s first, so (1,1,1) becomes (2,2,2) and then (3,2,2); s * t translates first, so
  // (2,1,1) becomes (4,2,2).
  EXPECT_EQ((t * s) * ON_3dPoint(1, 1, 1), ON_3dPoint(3, 2, 2));
  EXPECT_EQ((s * t) * ON_3dPoint(1, 1, 1), ON_3dPoint(4, 2, 2));
}

TEST(Xform, RotationIsRightHandedAboutAnAxisThroughTheCentre) {
  ON_Xform r;
  // A quarter turn about z through (1,0,0): the point (2,0,0) is one unit along x from the centre,
  // so it lands one unit along y, at (1,1,0).
  r.Rotation(0.5 * ON_PI, ON_3dVector(0, 0, 1), ON_3dPoint(1, 0, 0));
  const ON_3dPoint p = r * ON_3dPoint(2, 0, 0);
  EXPECT_NEAR(p.x, 1.0, 1e-15);
  EXPECT_NEAR(p.y, 1.0, 1e-15);
  EXPECT_NEAR(p.z, 0.0, 1e-15);
  // A non-unit axis gives the same matrix as the unit axis.
  ON_Xform r5;
  r5.Rotation(0.5 * ON_PI, ON_3dVector(0, 0, 5), ON_3dPoint(1, 0, 0));
  // Exact equality, so the axis length must not change any entry of the matrix.
  EXPECT_EQ(r, r5);
  EXPECT_NEAR(r.Determinant(), 1.0, 1e-15);
}

TEST(Xform, QuarterTurnAboutXIsSnappedToExactEntries) {
  ON_Xform r;
  // This is the double nearest pi/2, whose cosine is not exactly zero; the exact comparison
  // expects entries of exactly 0 and ±1.
  r.Rotation(1.5707963267948966, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
  const double expected[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  EXPECT_EQ(r, ON_Xform(expected));
  // About x, y' = -z = -3 and z' = y = 2.
  EXPECT_EQ(r * ON_3dPoint(1, 2, 3), ON_3dPoint(1, -3, 2));
}

TEST(Xform, RotationByNoAngleOrDegeneratePairIsIdentity) {
  ON_Xform r;
  // The two-number form takes sine then cosine, so (0,1) is no turn; the degenerate pair (0,0)
  // also gives the identity.
  r.Rotation(0.0, 1.0, ON_3dVector(0, 1, 0), ON_3dPoint(5, 5, 5));
  EXPECT_TRUE(r.IsIdentity());
  r.Rotation(0.0, 0.0, ON_3dVector(0, 1, 0), ON_3dPoint(5, 5, 5));
  EXPECT_TRUE(r.IsIdentity());
  // An off-circle pair is normalized: (2,0) means a quarter turn.
  r.Rotation(2.0, 0.0, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  // A quarter turn about z takes (1,0,0) to (0,1,0).
  EXPECT_EQ(r * ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0));
}

TEST(Vector, UnitizeHandlesZeroNanAndDenormal) {
  ON_3dVector v(0, 0, 0);
  EXPECT_FALSE(v.Unitize());
  v = ON_3dVector(std::nan(""), 1, 0);
  // A NaN component makes Unitize fail and leaves the vector zero.
  EXPECT_FALSE(v.Unitize());
  EXPECT_TRUE(v.IsZero());
  v = ON_3dVector(1e-310, 0, 0);
  // Squaring 1e-310 would underflow, yet the vector must still come out exactly (1,0,0).
  EXPECT_TRUE(v.Unitize());
  EXPECT_EQ(v, ON_3dVector(1, 0, 0));
  v = ON_3dVector(3e300, 4e300, 0);
  // Squaring 3e300 would overflow; the 3-4-5 ratio gives x = 0.6.
  EXPECT_TRUE(v.Unitize());
  EXPECT_NEAR(v.x, 0.6, 1e-15);
}

}  // namespace
