// Non-uniform rational B-spline surfaces. Control point (i, j), i the u index and j the v
// index, starts at m_cv + i * m_cv_stride[0] + j * m_cv_stride[1]; after Create or a copy
// the layout is compact with j varying fastest. Rational points are homogeneous.
// m_knot_capacity and m_cv_capacity count memory the surface owns and frees; a pointer set
// with capacity 0 stays the setter's. The point accessors check (i, j) against the counts.
#pragma once

#include "opennurbs_nurbscurve.h"
#include "opennurbs_surface.h"

class ON_NurbsSurface : public ON_Surface {
public:
  ON_NurbsSurface();
  // Create(dimension, bIsRational, order0, order1, cv_count0, cv_count1).
  ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
  ON_NurbsSurface(const ON_NurbsSurface& src);  // deep copy, compact strides
  ON_NurbsSurface& operator=(const ON_NurbsSurface& src);
  ON_NurbsSurface(ON_NurbsSurface&& src) noexcept;
  ON_NurbsSurface& operator=(ON_NurbsSurface&& src) noexcept;
  ~ON_NurbsSurface() override;

  // False (nothing changed) for dimension < 1, an order < 2 or a count below its order.
  bool Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
  void Destroy();

  // A kind test that derived classes pass: the surface as an ON_NurbsSurface, or NULL.
  static ON_NurbsSurface* Cast(ON_Geometry* geometry);
  static const ON_NurbsSurface* Cast(const ON_Geometry* geometry);

  // ON_Geometry
  bool IsValid(ON_TextLog* text_log = nullptr) const override;
  // Moves every control point; a perspective matrix makes the surface rational. False
  // without control points or above dimension 3.
  bool Transform(const ON_Xform& xform) override;
  // The box of the control points (Euclidean): a hull box, not the tight surface box.
  bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const override;

  // ON_Surface
  ON_Surface* DuplicateSurface() const override;
  // [knot[dir][order - 2], knot[dir][cv_count - 1]]; any non-zero dir means 1.
  ON_Interval Domain(int dir) const override;
  // The knot vector in direction dir wraps, and in every row of that direction the last
  // order - 1 control points coincide with the first ones. False for dir other than 0 or 1.
  bool IsPeriodic(int dir) const override;
  bool EvPoint(double u, double v, ON_3dPoint& point) const override;
  // An ON_NurbsCurve with this surface's dimension, rationality, order, count and knots in
  // direction dir, its control points evaluated across the other direction at c.
  ON_Curve* IsoCurve(int dir, double c) const override;
  // A copy without user data; 1.
  int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;

  bool IsRational() const { return m_is_rat != 0; }
  int Dimension() const { return m_dim; }
  int CVSize() const { return m_is_rat ? m_dim + 1 : m_dim; }
  int Order(int dir) const { return m_order[dir ? 1 : 0]; }
  int Degree(int dir) const { return m_order[dir ? 1 : 0] - 1; }
  int CVCount(int dir) const { return m_cv_count[dir ? 1 : 0]; }
  int CVCount() const { return m_cv_count[0] * m_cv_count[1]; }
  int KnotCount(int dir) const { return m_order[dir ? 1 : 0] + m_cv_count[dir ? 1 : 0] - 2; }

  double* CV(int i, int j) const { return m_cv ? m_cv + i * m_cv_stride[0] + j * m_cv_stride[1] : nullptr; }
  double Knot(int dir, int knot_index) const { return m_knot[dir ? 1 : 0][knot_index]; }
  bool SetKnot(int dir, int knot_index, double knot_value);
  // 1 for a non-rational surface; ON_UNSET_VALUE for a rational one without that point.
  double Weight(int i, int j) const;
  // The Euclidean point; false for weight 0 or no memory. Coordinates beyond the dimension
  // are 0.
  bool GetCV(int i, int j, ON_3dPoint& point) const;
  // The homogeneous point (w = 1 when non-rational).
  bool GetCV(int i, int j, ON_4dPoint& point) const;
  // Euclidean coordinates (weight 1 when rational).
  bool SetCV(int i, int j, const ON_3dPoint& point);
  // Rational: stored as given; non-rational: divided by w (w == 0 stores it raw and gives false).
  bool SetCV(int i, int j, const ON_4dPoint& point);

  int m_dim = 0;
  int m_is_rat = 0;
  int m_order[2] = {0, 0};
  int m_cv_count[2] = {0, 0};
  int m_knot_capacity[2] = {0, 0};
  double* m_knot[2] = {nullptr, nullptr};
  int m_cv_stride[2] = {0, 0};
  int m_cv_capacity = 0;
  double* m_cv = nullptr;
};
