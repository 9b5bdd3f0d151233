// A rectangle of a plane as a parametric surface: the domain maps linearly onto the extents
// (plane coordinates along the x and y axes).
#pragma once

#include "opennurbs_plane.h"
#include "opennurbs_surface.h"

class ON_PlaneSurface : public ON_Surface {
public:
  ON_PlaneSurface();  // the world XY plane, domain and extents [0,1] x [0,1]
  // Domain and extents [0,1] x [0,1].
  ON_PlaneSurface(const ON_Plane& plane);

  // A kind test that derived classes pass: the surface as an ON_PlaneSurface, or NULL.
  static ON_PlaneSurface* Cast(ON_Geometry* geometry);
  static const ON_PlaneSurface* Cast(const ON_Geometry* geometry);

  // ON_Geometry
  // A valid plane and strictly increasing domains and extents.
  bool IsValid(ON_TextLog* text_log = nullptr) const override;
  // Transforms the plane; a stretch of its axes (a non-rigid map) scales the extents, so the
  // rectangle follows the map and the domain stays.
  bool Transform(const ON_Xform& xform) override;
  // The box of the four corners; false for an invalid surface.
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;

  // ON_Surface
  ON_Surface* DuplicateSurface() const override;
  ON_Interval Domain(int dir) const override { return m_domain[dir ? 1 : 0]; }
  // False for an invalid surface.
  bool EvPoint(double u, double v, ON_3dPoint& point) const override;
  // An ON_LineCurve across the rectangle, dimension 3, its domain Domain(dir).
  ON_Curve* IsoCurve(int dir, double c) const override;
  // Order 2 x 2, 2 x 2 control points at the corners, knots {domain min, domain max}; 1, or
  // 0 for an invalid plane surface.
  int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;

  // Only the parameterization changes. False for dir other than 0 or 1 or unless t0 < t1.
  bool SetDomain(int dir, double t0, double t1);
  ON_Interval Extents(int dir) const { return m_extents[dir ? 1 : 0]; }
  // The rectangle's side along the plane's x (dir 0) or y (dir 1) axis; with bSyncDomain the
  // domain becomes the same interval. False for another dir or an interval not increasing.
  bool SetExtents(int dir, ON_Interval extents, bool bSyncDomain = false);

  ON_Plane m_plane;

protected:
  ON_Interval m_domain[2];
  ON_Interval m_extents[2];
};
