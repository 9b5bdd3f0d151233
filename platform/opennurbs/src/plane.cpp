// Planes: origin and orthonormal frame.
#include "opennurbs_plane.h"

#include <cmath>

const ON_Plane ON_Plane::World_xy;

bool ON_PerpendicularTo(const ON_3dVector& v, ON_3dVector& perpendicular) {
  // i: index of the largest |component|, j: the second largest; the third stays 0.
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  int i, j;
  if (ay > ax) {
    if (az > ay) {
      i = 2; j = 1;
    } else if (az >= ax) {
      i = 1; j = 2;
    } else {
      i = 1; j = 0;
    }
  } else {
    if (az > ax) {
      i = 2; j = 0;
    } else if (az > ay) {
      i = 0; j = 2;
    } else {
      i = 0; j = 1;
    }
  }
  const int k = 3 - i - j;
  ON_3dVector p;
  p[i] = -v[j];
  p[j] = v[i];
  p[k] = 0.0;
  perpendicular = p;
  return !p.IsZero();
}

ON_Plane::ON_Plane()
    : origin(0.0, 0.0, 0.0), xaxis(1.0, 0.0, 0.0), yaxis(0.0, 1.0, 0.0), zaxis(0.0, 0.0, 1.0) {}

ON_Plane::ON_Plane(const ON_3dPoint& origin_point, const ON_3dVector& normal) {
  CreateFromNormal(origin_point, normal);
}

ON_Plane::ON_Plane(const ON_3dPoint& origin_point, const ON_3dVector& x_dir,
                   const ON_3dVector& y_dir) {
  CreateFromFrame(origin_point, x_dir, y_dir);
}

bool ON_Plane::CreateFromNormal(const ON_3dPoint& origin_point, const ON_3dVector& normal) {
  origin = origin_point;
  zaxis = normal;
  zaxis.Unitize();  // a zero normal leaves every axis zero below
  ON_PerpendicularTo(zaxis, xaxis);
  xaxis.Unitize();
  yaxis = ON_CrossProduct(zaxis, xaxis);
  yaxis.Unitize();
  return IsValid();
}

bool ON_Plane::CreateFromFrame(const ON_3dPoint& origin_point, const ON_3dVector& x_dir,
                               const ON_3dVector& y_dir) {
  origin = origin_point;
  xaxis = x_dir;
  xaxis.Unitize();
  // The part of y_dir perpendicular to the x axis.
  yaxis = y_dir - (y_dir * xaxis) * xaxis;
  yaxis.Unitize();
  zaxis = ON_CrossProduct(xaxis, yaxis);
  zaxis.Unitize();
  return IsValid();
}

bool ON_Plane::IsValid() const {
  if (!origin.IsValid()) return false;
  if (!xaxis.IsUnitVector() || !yaxis.IsUnitVector() || !zaxis.IsUnitVector()) return false;
  if (std::fabs(xaxis * yaxis) > ON_SQRT_EPSILON || std::fabs(yaxis * zaxis) > ON_SQRT_EPSILON ||
      std::fabs(zaxis * xaxis) > ON_SQRT_EPSILON)
    return false;
  return ON_CrossProduct(xaxis, yaxis) * zaxis > 0.0;
}

ON_3dPoint ON_Plane::PointAt(double s, double t) const { return origin + s * xaxis + t * yaxis; }

bool ON_Plane::Transform(const ON_Xform& xform) {
  const ON_3dPoint new_origin = xform * origin;
  ON_3dVector new_x, new_y;
  const bool affine = xform[3][0] == 0.0 && xform[3][1] == 0.0 && xform[3][2] == 0.0 &&
                      xform[3][3] == 1.0;
  if (affine) {
    new_x = xform * xaxis;
    new_y = xform * yaxis;
  } else {
    // A projective map moves directions differently at each point: take them at the origin.
    new_x = xform * (origin + xaxis) - new_origin;
    new_y = xform * (origin + yaxis) - new_origin;
  }
  // A transformation that flattens the frame leaves the plane as it was.
  ON_Plane image;
  if (!image.CreateFromFrame(new_origin, new_x, new_y)) return false;
  *this = image;
  return true;
}
