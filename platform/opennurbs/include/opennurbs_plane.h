// A plane with an orthonormal frame: origin, x, y and z (normal) axes.
#pragma once

#include "opennurbs_point.h"
#include "opennurbs_xform.h"

class ON_Plane {
public:
  ON_Plane();  // the world XY plane
  // From a point and a normal: z = the unit normal, x = a unit vector perpendicular to it
  // (the choice openNURBS makes), y = z x x. A zero normal gives an invalid plane.
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& normal);
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);

  static const ON_Plane World_xy;

  bool CreateFromNormal(const ON_3dPoint& origin, const ON_3dVector& normal);
  // x = unit x_dir, y = the unit part of y_dir perpendicular to x, z = x cross y; false when
  // the directions are zero or parallel.
  bool CreateFromFrame(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);
  // A valid origin and an orthonormal right-handed frame (within ON_SQRT_EPSILON).
  bool IsValid() const;
  const ON_3dPoint& Origin() const { return origin; }
  const ON_3dVector& Xaxis() const { return xaxis; }
  const ON_3dVector& Yaxis() const { return yaxis; }
  const ON_3dVector& Normal() const { return zaxis; }
  // origin + s * xaxis + t * yaxis.
  ON_3dPoint PointAt(double s, double t) const;
  // The image of the origin with the images of the x and y directions as frame (see
  // CreateFromFrame); false, with the plane unchanged, when the map flattens the frame.
  bool Transform(const ON_Xform& xform);

  ON_3dPoint origin;
  ON_3dVector xaxis;
  ON_3dVector yaxis;
  ON_3dVector zaxis;
};

// Sets `perpendicular` to a vector perpendicular to v from its two largest components, as
// openNURBS chooses it; false for a zero vector.
bool ON_PerpendicularTo(const ON_3dVector& v, ON_3dVector& perpendicular);
