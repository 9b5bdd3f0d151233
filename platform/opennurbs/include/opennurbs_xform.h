// 4x4 transformation matrix.
#pragma once

#include "opennurbs_point.h"

// m_xform[row][column]. Points are column vectors: p' = M*(x,y,z,1), then divided by w.
// Vectors use only the upper-left 3x3 part.
class ON_Xform {
public:
  double m_xform[4][4];

  // diag(0,0,0,1), NOT the identity.
  ON_Xform();
  // diag(d,d,d,1).
  explicit ON_Xform(double d);
  explicit ON_Xform(const double m[4][4]);

  static const ON_Xform IdentityTransformation;  // diag(1,1,1,1)
  static const ON_Xform ZeroTransformation;      // diag(0,0,0,1)
  static const ON_Xform Zero4x4;                 // all zero

  static ON_Xform DiagonalTransformation(double d);
  static ON_Xform DiagonalTransformation(double d0, double d1, double d2);
  static ON_Xform TranslationTransformation(double dx, double dy, double dz);
  static ON_Xform TranslationTransformation(const ON_3dVector& delta);

  double* operator[](int row) { return m_xform[row]; }
  const double* operator[](int row) const { return m_xform[row]; }

  // Matrix product: (A*B)*p == A*(B*p).
  ON_Xform operator*(const ON_Xform& rhs) const;
  // Homogeneous point transform with divide by w (none when w == 0).
  ON_3dPoint operator*(const ON_3dPoint& p) const;
  // Upper-left 3x3 only.
  ON_3dVector operator*(const ON_3dVector& v) const;

  bool operator==(const ON_Xform& rhs) const;
  bool operator!=(const ON_Xform& rhs) const { return !(*this == rhs); }

  bool IsIdentity(double zero_tolerance = 0.0) const;
  double Determinant() const;

  // Overwrites *this with the right-hand rotation by angle (radians) about axis through center.
  void Rotation(double angle_radians, ON_3dVector rotation_axis, ON_3dPoint rotation_center);
  // Same, from the sine and cosine of the angle (noise near 0/1 is snapped, off-circle pairs
  // are normalized; a (0,0) pair gives the identity).
  void Rotation(double sin_angle, double cos_angle, ON_3dVector rotation_axis,
                ON_3dPoint rotation_center);
};
