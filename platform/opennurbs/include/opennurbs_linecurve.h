// A line segment as a parametric curve over its own domain.
#pragma once

#include "opennurbs_curve.h"
#include "opennurbs_line.h"

class ON_LineCurve : public ON_Curve {
public:
  ON_LineCurve();  // origin to origin, domain [0, 1], dimension 3
  // Domain [0, length], or [0, 1] when the length is at most ON_ZERO_TOLERANCE; dimension 3.
  ON_LineCurve(const ON_Line& line);
  ON_LineCurve(const ON_3dPoint& start, const ON_3dPoint& end);
  ON_LineCurve(const ON_Line& line, double t0, double t1);

  // ON_Geometry
  bool IsValid(ON_TextLog* text_log = nullptr) const override;  // t0 < t1 and from != to
  bool Transform(const ON_Xform& xform) override;
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;

  // ON_Curve
  ON_Curve* DuplicateCurve() const override;
  int Dimension() const override { return m_dim; }
  ON_Interval Domain() const override { return m_t; }
  bool EvPoint(double t, ON_3dPoint& point) const override;
  // Order 2, 2 control points, knots {t0, t1}, non-rational, dimension m_dim; 1 in the
  // normal case (0 for an empty clipped subdomain or a decreasing or empty domain).
  int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                  const ON_Interval* subdomain = nullptr) const override;

  bool SetDomain(double t0, double t1);

  ON_Line m_line;
  ON_Interval m_t;
  int m_dim = 3;
};
