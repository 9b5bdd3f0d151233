// Non-uniform rational B-spline curves, in openNURBS's conventions: KnotCount() is
// order + cv_count - 2 (no superfluous end knots); rational control points are stored
// homogeneous (w*x, w*y, w*z, w).
#pragma once

#include "opennurbs_curve.h"
#include "opennurbs_point.h"

class ON_NurbsCurve : public ON_Curve {
public:
  ON_NurbsCurve();
  // Create(dimension, bIsRational, order, cv_count); an empty curve when those are refused.
  ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count);
  ON_NurbsCurve(const ON_NurbsCurve& src);  // deep copy
  ON_NurbsCurve& operator=(const ON_NurbsCurve& src);
  ON_NurbsCurve(ON_NurbsCurve&& src) noexcept;
  ON_NurbsCurve& operator=(ON_NurbsCurve&& src) noexcept;
  ~ON_NurbsCurve() override;

  // False, with nothing changed, for dimension < 1, order < 2 or cv_count < order.
  // Otherwise sets the sizes and reserves knot and control-point memory (contents undefined).
  bool Create(int dimension, bool bIsRational, int order, int cv_count);
  // A non-rational curve through the first `dimension` coordinates of the points as control
  // points, knots 0, d, 2d, ... with the first and last order - 2 knots clamped. False
  // (curve untouched) for point_count < order, a dimension outside 1..3 or no points;
  // false after the control points are set when knot_delta is not positive.
  bool CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint* point,
                                 double knot_delta = 1.0);
  // Frees the memory: an empty curve.
  void Destroy();

  // ON_Geometry
  bool IsValid(ON_TextLog* text_log = nullptr) const override;
  bool Transform(const ON_Xform& xform) override;
  // The box of the control points (Euclidean), not the tight box of the curve.
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;

  // ON_Curve
  ON_Curve* DuplicateCurve() const override;
  int Dimension() const override { return m_dim; }
  // [knot[order - 2], knot[cv_count - 1]]; the empty interval without knots.
  ON_Interval Domain() const override;
  bool IsPeriodic() const override;
  // de Boor evaluation (rational curves divided by the weight); outside the domain the
  // end spans extrapolate.
  bool EvPoint(double t, ON_3dPoint& point) const override;
  // A deep copy (returns 1), trimmed to the subdomain when one is given (0 when that fails).
  int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                  const ON_Interval* subdomain = nullptr) const override;
  // Cuts the curve to the part inside the interval (clipped to the domain, ends in either
  // order) by inserting its ends to full multiplicity, so the points stay where they were and
  // the result is clamped. The whole domain leaves the curve as it is. False for an invalid
  // curve or when no more than a point of the interval lies in the domain.
  bool Trim(const ON_Interval& subdomain);

  bool IsRational() const { return m_is_rat != 0; }
  int CVSize() const { return m_is_rat ? m_dim + 1 : m_dim; }
  int Order() const { return m_order; }
  int Degree() const { return m_order - 1; }
  int CVCount() const { return m_cv_count; }
  int KnotCount() const { return m_order + m_cv_count - 2; }

  double* CV(int cv_index) const { return m_cv ? m_cv + cv_index * m_cv_stride : nullptr; }
  double Knot(int knot_index) const { return m_knot[knot_index]; }
  bool SetKnot(int knot_index, double knot_value);
  double Weight(int cv_index) const;  // 1 for a non-rational curve
  // The Euclidean point (homogeneous divided by weight); false for weight 0, no memory or an
  // index outside the curve (the point is then left as it was).
  bool GetCV(int cv_index, ON_3dPoint& point) const;
  // The homogeneous point (w = 1 for a non-rational curve); range-checked.
  bool GetCV(int cv_index, ON_4dPoint& point) const;
  // Euclidean coordinates (weight 1 when rational). The set functions refuse an index
  // outside the curve.
  bool SetCV(int cv_index, const ON_3dPoint& point);
  // Rational: stored as given; non-rational: divided by w (w == 0 stores raw and gives false).
  bool SetCV(int cv_index, const ON_4dPoint& point);

  int m_dim = 0;
  int m_is_rat = 0;
  int m_order = 0;
  int m_cv_count = 0;
  int m_knot_capacity = 0;
  double* m_knot = nullptr;
  int m_cv_stride = 0;
  int m_cv_capacity = 0;
  double* m_cv = nullptr;
};
