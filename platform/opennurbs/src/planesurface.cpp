// A rectangle of a plane as a parametric surface.
#include "opennurbs_planesurface.h"

#include <cmath>

#include "box_output.h"
#include "opennurbs_linecurve.h"
#include "opennurbs_nurbssurface.h"

// Delegates to the default plane, which has its origin at zero and unit x, y and z axes.
ON_PlaneSurface::ON_PlaneSurface() : ON_PlaneSurface(ON_Plane()) {}

// Domain and extents both start as [0, 1], so a parameter equals its plane coordinate until
// SetDomain or SetExtents changes one of them.
ON_PlaneSurface::ON_PlaneSurface(const ON_Plane& plane) : m_plane(plane) {
  m_domain[0] = m_domain[1] = ON_Interval(0.0, 1.0);
  m_extents[0] = m_extents[1] = ON_Interval(0.0, 1.0);
}

// A null pointer, or geometry of another kind, gives null.
ON_PlaneSurface* ON_PlaneSurface::Cast(ON_Geometry* geometry) {
  return dynamic_cast<ON_PlaneSurface*>(geometry);
}

const ON_PlaneSurface* ON_PlaneSurface::Cast(const ON_Geometry* geometry) {
  return dynamic_cast<const ON_PlaneSurface*>(geometry);
}

// The text log is not used; validity needs a valid plane and all four intervals increasing.
bool ON_PlaneSurface::IsValid(ON_TextLog*) const {
  return m_plane.IsValid() && m_domain[0].IsIncreasing() && m_domain[1].IsIncreasing() &&
         m_extents[0].IsIncreasing() && m_extents[1].IsIncreasing();
}

bool ON_PlaneSurface::Transform(const ON_Xform& xform) {
  // How far the transformation stretches the plane's unit axes, measured at the origin.
  const ON_3dPoint origin = xform * m_plane.origin;
  // Both images are taken before m_plane.Transform below, because that call replaces the origin
  // and axes these are measured from.
  const ON_3dVector x_image = xform * (m_plane.origin + m_plane.xaxis) - origin;
  const ON_3dVector y_image = xform * (m_plane.origin + m_plane.yaxis) - origin;
  // When the frame flattens, the call fails and the extents stay untouched as well.
  if (!m_plane.Transform(xform)) return false;
  // The new axes are unit vectors again, so a stretch moves into the extents. Rigid motions
  // leave the extents exactly as they were.
  const double sx = x_image.Length();
  // Only the part of the y image across the new x axis counts: a shear that maps (0,1,0) to
  // (1,1,0) against an x axis of (1,0,0) gives sy = 1, so the y extents stay.
  const double sy = y_image * m_plane.yaxis;
  // A scale of 2 along x gives x_image (2,0,0), sx = 2, and x extents [0,1] become [0,2].
  if (std::fabs(sx - 1.0) > ON_SQRT_EPSILON) m_extents[0].Set(m_extents[0][0] * sx, m_extents[0][1] * sx);
  if (std::fabs(sy - 1.0) > ON_SQRT_EPSILON) m_extents[1].Set(m_extents[1][0] * sy, m_extents[1][1] * sy);
  return true;
}

bool ON_PlaneSurface::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  if (!IsValid()) return false;
  ON_BoundingBox box;
  // The first corner resets the box (i + j is 0), and the other three grow it.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) box.Set(m_plane.PointAt(m_extents[0][i], m_extents[1][j]), i + j > 0);
  return ON_Internal::WriteBox(box, 3, boxmin, boxmax, bGrowBox);
}

ON_Surface* ON_PlaneSurface::DuplicateSurface() const { return new ON_PlaneSurface(*this); }

// u is placed by its normalized position in the domain, then at the same position in the extents:
// domain [0,10], extents [2,4] and u = 5 give x = 3.
bool ON_PlaneSurface::EvPoint(double u, double v, ON_3dPoint& point) const {
  if (!IsValid()) return false;
  const double x = m_extents[0].ParameterAt(m_domain[0].NormalizedParameterAt(u));
  const double y = m_extents[1].ParameterAt(m_domain[1].NormalizedParameterAt(v));
  point = m_plane.PointAt(x, y);
  return true;
}

// The line is parameterized by Domain(dir) itself, and c is the fixed parameter of the other
// direction; the caller takes the new curve, or null for a bad direction or invalid surface.
ON_Curve* ON_PlaneSurface::IsoCurve(int dir, double c) const {
  if ((dir != 0 && dir != 1) || !IsValid()) return nullptr;
  const ON_Interval d = Domain(dir);
  const ON_3dPoint start = dir == 0 ? PointAt(d.Min(), c) : PointAt(c, d.Min());
  const ON_3dPoint end = dir == 0 ? PointAt(d.Max(), c) : PointAt(c, d.Max());
  return new ON_LineCurve(ON_Line(start, end), d[0], d[1]);
}

// A non-rational 3-D patch of order 2 with 2 by 2 control points; EvPoint is affine in u and v, so
// this form matches the surface and the tolerance is not used.
int ON_PlaneSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double) const {
  if (!IsValid()) return 0;
  if (!nurbs_surface.Create(3, false, 2, 2, 2, 2)) return 0;
  for (int dir = 0; dir < 2; ++dir) {
    nurbs_surface.SetKnot(dir, 0, m_domain[dir].Min());
    nurbs_surface.SetKnot(dir, 1, m_domain[dir].Max());
  }
  // Control point (i, j) is the corner at the domain's minimum or maximum in u (i) and in v (j).
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      nurbs_surface.SetCV(i, j, PointAt(i ? m_domain[0].Max() : m_domain[0].Min(),
                                        j ? m_domain[1].Max() : m_domain[1].Min()));
  return 1;
}

// NaN or t0 >= t1 is rejected; only the parameterization changes, not the rectangle on the plane.
bool ON_PlaneSurface::SetDomain(int dir, double t0, double t1) {
  if ((dir != 0 && dir != 1) || !(t0 < t1)) return false;
  m_domain[dir].Set(t0, t1);
  return true;
}

// With bSyncDomain, parameters in this direction equal plane coordinates afterwards.
bool ON_PlaneSurface::SetExtents(int dir, ON_Interval extents, bool bSyncDomain) {
  if ((dir != 0 && dir != 1) || !extents.IsIncreasing()) return false;
  m_extents[dir] = extents;
  if (bSyncDomain) m_domain[dir] = extents;
  return true;
}
