// Parametric curves: the abstract base. Concrete kinds: ON_NurbsCurve, ON_LineCurve.
#pragma once

#include "opennurbs_bounding_box.h"
#include "opennurbs_geometry.h"
#include "opennurbs_interval.h"
#include "opennurbs_point.h"

class ON_NurbsCurve;

class ON_Curve : public ON_Geometry {
public:
  ON_Curve() = default;
  ON_Curve(const ON_Curve&) = default;
  ON_Curve& operator=(const ON_Curve&) = default;
  ~ON_Curve() override = default;

  // A new copy of the same kind, owned by the caller.
  virtual ON_Curve* DuplicateCurve() const = 0;

  virtual int Dimension() const = 0;
  virtual ON_Interval Domain() const = 0;
  virtual bool IsPeriodic() const { return false; }

  // The point at parameter t; false when the curve cannot be evaluated.
  virtual bool EvPoint(double t, ON_3dPoint& point) const = 0;
  // EvPoint, or ON_3dPoint::UnsetPoint on failure.
  ON_3dPoint PointAt(double t) const;
  // The points at the ends of the domain (evaluated, so not always the end control points).
  ON_3dPoint PointAtStart() const;
  ON_3dPoint PointAtEnd() const;

  // 0 failed, 1 same parameterization, 2 same point set only. The base class gives 0.
  virtual int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                          const ON_Interval* subdomain = nullptr) const;
};
