// Parametric surfaces: the abstract base. Concrete kinds: ON_NurbsSurface, ON_PlaneSurface.
#pragma once

#include "opennurbs_bounding_box.h"
#include "opennurbs_curve.h"
#include "opennurbs_geometry.h"
#include "opennurbs_interval.h"
#include "opennurbs_point.h"

class ON_NurbsSurface;

class ON_Surface : public ON_Geometry {
public:
  ON_Surface() = default;
  ON_Surface(const ON_Surface&) = default;
  ON_Surface& operator=(const ON_Surface&) = default;
  ~ON_Surface() override = default;

  virtual ON_Surface* DuplicateSurface() const = 0;

  // dir 0: the first parameter (u); dir 1: the second (v).
  virtual ON_Interval Domain(int dir) const = 0;
  virtual bool IsPeriodic(int dir) const { (void)dir; return false; }

  virtual bool EvPoint(double u, double v, ON_3dPoint& point) const = 0;
  // EvPoint, or ON_3dPoint::UnsetPoint on failure.
  ON_3dPoint PointAt(double u, double v) const;

  // dir 0: the curve runs along u at v = c (its point at t is S(t, c)); dir 1: along v at
  // u = c (S(c, t)). Note that this is the opposite sense of `dir` in Domain and IsPeriodic.
  // Allocated with new and owned by the caller; NULL for another dir, an invalid surface,
  // or in the base class.
  virtual ON_Curve* IsoCurve(int dir, double c) const;

  // 0 failed, 1 same parameterization, 2 same point set only. The base class gives 0.
  virtual int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const;
};
