// 4x4 transformation matrix.
#include "opennurbs_xform.h"

#include <cmath>
#include <cstring>

namespace {

// m must be a full 4x4 array: all 16 entries are zeroed before the diagonal is set.
void SetDiagonal(double m[4][4], double d0, double d1, double d2, double d3) {
  std::memset(m, 0, sizeof(double) * 16);
  m[0][0] = d0;
  m[1][1] = d1;
  m[2][2] = d2;
  m[3][3] = d3;
}

ON_Xform MakeDiagonal(double d0, double d1, double d2, double d3) {
  ON_Xform x;
  SetDiagonal(x.m_xform, d0, d1, d2, d3);
  return x;
}

}  // namespace

// ZeroTransformation keeps 1 in the homogeneous corner while Zero4x4 zeroes all 16 entries.
const ON_Xform ON_Xform::IdentityTransformation = MakeDiagonal(1.0, 1.0, 1.0, 1.0);
const ON_Xform ON_Xform::ZeroTransformation = MakeDiagonal(0.0, 0.0, 0.0, 1.0);
const ON_Xform ON_Xform::Zero4x4 = MakeDiagonal(0.0, 0.0, 0.0, 0.0);

// The default is ZeroTransformation, not the identity.
ON_Xform::ON_Xform() { SetDiagonal(m_xform, 0.0, 0.0, 0.0, 1.0); }

// d = 1 gives the identity; the homogeneous corner always stays 1.
ON_Xform::ON_Xform(double d) { SetDiagonal(m_xform, d, d, d, 1.0); }

ON_Xform::ON_Xform(const double m[4][4]) { std::memcpy(m_xform, m, sizeof(m_xform)); }

ON_Xform ON_Xform::DiagonalTransformation(double d) { return MakeDiagonal(d, d, d, 1.0); }

ON_Xform ON_Xform::DiagonalTransformation(double d0, double d1, double d2) {
  return MakeDiagonal(d0, d1, d2, 1.0);
}

// The offsets sit in the last column, which operator* adds to points but ignores for vectors.
ON_Xform ON_Xform::TranslationTransformation(double dx, double dy, double dz) {
  ON_Xform x = MakeDiagonal(1.0, 1.0, 1.0, 1.0);
  x.m_xform[0][3] = dx;
  x.m_xform[1][3] = dy;
  x.m_xform[2][3] = dz;
  return x;
}

ON_Xform ON_Xform::TranslationTransformation(const ON_3dVector& delta) {
  return TranslationTransformation(delta.x, delta.y, delta.z);
}

// Applying the product to a point applies rhs first, then this; every entry of r is overwritten.
ON_Xform ON_Xform::operator*(const ON_Xform& rhs) const {
  ON_Xform r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += m_xform[i][k] * rhs.m_xform[k][j];
      r.m_xform[i][j] = s;
    }
  return r;
}

// Homogeneous divide when w is non-zero: a last row (0, 0, 1, 0) and p = (2, 4, 2) give w = 2 and
// a result of half the first three rows' sums. With w = 0 the sums are returned unscaled.
ON_3dPoint ON_Xform::operator*(const ON_3dPoint& p) const {
  const double* r0 = m_xform[0];
  const double* r1 = m_xform[1];
  const double* r2 = m_xform[2];
  const double* r3 = m_xform[3];
  double x = r0[0] * p.x + r0[1] * p.y + r0[2] * p.z + r0[3];
  double y = r1[0] * p.x + r1[1] * p.y + r1[2] * p.z + r1[3];
  double z = r2[0] * p.x + r2[1] * p.y + r2[2] * p.z + r2[3];
  const double w = r3[0] * p.x + r3[1] * p.y + r3[2] * p.z + r3[3];
  if (w != 0.0) {
    const double s = 1.0 / w;
    x *= s;
    y *= s;
    z *= s;
  }
  return ON_3dPoint(x, y, z);
}

// Only the upper 3x3 block applies: no translation and no divide by w.
ON_3dVector ON_Xform::operator*(const ON_3dVector& v) const {
  return ON_3dVector(m_xform[0][0] * v.x + m_xform[0][1] * v.y + m_xform[0][2] * v.z,
                     m_xform[1][0] * v.x + m_xform[1][1] * v.y + m_xform[1][2] * v.z,
                     m_xform[2][0] * v.x + m_xform[2][1] * v.y + m_xform[2][2] * v.z);
}

// Exact comparison; any NaN entry makes the matrices unequal.
bool ON_Xform::operator==(const ON_Xform& rhs) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m_xform[i][j] != rhs.m_xform[i][j]) return false;
  return true;
}

// Every entry, the bottom row included, must be within tolerance; a NaN entry fails the negated
// test.
bool ON_Xform::IsIdentity(double zero_tolerance) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double expected = (i == j) ? 1.0 : 0.0;
      if (!(std::fabs(m_xform[i][j] - expected) <= zero_tolerance)) return false;
    }
  return true;
}

// s0 to s5 are minors of rows 0 and 1, c0 to c5 the complementary minors of rows 2 and 3, paired
// with alternating signs.
double ON_Xform::Determinant() const {
  const double(*m)[4] = m_xform;
  // Expansion by 2x2 minors of the first two and last two rows.
  const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // For the identity only s0 and c5 are non-zero, so this gives 1.
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

void ON_Xform::Rotation(double angle_radians, ON_3dVector rotation_axis,
                        ON_3dPoint rotation_center) {
  Rotation(std::sin(angle_radians), std::cos(angle_radians), rotation_axis, rotation_center);
}

// The matrix starts as the identity, so each early return leaves the identity.
void ON_Xform::Rotation(double sin_angle, double cos_angle, ON_3dVector axis,
                        ON_3dPoint center) {
  *this = IdentityTransformation;
  double s = sin_angle;
  double c = cos_angle;

  // Snap values that are within noise of a quarter turn or of no turn.
  if (std::fabs(s) >= 1.0 - ON_SQRT_EPSILON && std::fabs(c) <= ON_SQRT_EPSILON) {
    s = (s < 0.0) ? -1.0 : 1.0;
    c = 0.0;
  } else if (std::fabs(c) >= 1.0 - ON_SQRT_EPSILON && std::fabs(s) <= ON_SQRT_EPSILON) {
    c = (c < 0.0) ? -1.0 : 1.0;
    s = 0.0;
  } else {
    // Off the unit circle, (c, s) is scaled onto it: (2, 2) becomes about (0.7071, 0.7071).
    if (std::fabs(s * s + c * c - 1.0) > ON_SQRT_EPSILON) {
      ON_3dVector cs(c, s, 0.0);
      if (!cs.Unitize()) return;  // (0,0): no angle, identity
      c = cs.x;
      s = cs.y;
    }
    // Normalizing can bring the pair within ON_EPSILON of an axis, so it is snapped again.
    if (std::fabs(c) > 1.0 - ON_EPSILON || std::fabs(s) < ON_EPSILON) {
      c = (c < 0.0) ? -1.0 : 1.0;
      s = 0.0;
    }
    if (std::fabs(s) > 1.0 - ON_EPSILON || std::fabs(c) < ON_EPSILON) {
      s = (s < 0.0) ? -1.0 : 1.0;
      c = 0.0;
    }
  }

  // No turn: the axis is never used and the translation column stays zero.
  if (s == 0.0 && c == 1.0) return;

  if (std::fabs(axis.LengthSquared() - 1.0) > ON_EPSILON) axis.Unitize();
  const double x = axis.x, y = axis.y, z = axis.z;
  const double t = 1.0 - c;
  double(*m)[4] = m_xform;
  // Rotation about a unit axis by the right-hand rule: axis (0,0,1) with s = 1, c = 0 sets m[1][0]
  // to 1 and m[0][0] to 0, mapping the x axis onto the y axis.
  m[0][0] = t * x * x + c;
  m[0][1] = t * x * y - s * z;
  m[0][2] = t * x * z + s * y;
  m[1][0] = t * x * y + s * z;
  m[1][1] = t * y * y + c;
  m[1][2] = t * y * z - s * x;
  m[2][0] = t * x * z - s * y;
  m[2][1] = t * y * z + s * x;
  m[2][2] = t * z * z + c;

  // The last column is chosen so that the center maps to itself; for a center at the origin it
  // stays zero.
  if (center.x != 0.0 || center.y != 0.0 || center.z != 0.0) {
    for (int r = 0; r < 3; ++r)
      m[r][3] = center[r] - (m[r][0] * center.x + m[r][1] * center.y + m[r][2] * center.z);
  }
}
