// Line segments as parametric curves.
#include "opennurbs_linecurve.h"

#include <cmath>

#include "box_output.h"
#include "opennurbs_nurbscurve.h"

namespace {

// [0, length], or [0, 1] for a line too short to parameterize by length.
ON_Interval LengthDomain(const ON_Line& line) {
  // A segment from (0,0,0) to (3,4,0) gets [0,5]. Coincident endpoints get [0,1].
  const double length = line.Length();
  return ON_Interval(0.0, length > ON_ZERO_TOLERANCE ? length : 1.0);
}

bool IsSetValue(double t) { return t != ON_UNSET_VALUE && std::isfinite(t); }

}  // namespace

ON_LineCurve::ON_LineCurve() : m_t(0.0, 1.0) {}

ON_LineCurve::ON_LineCurve(const ON_Line& line) : m_line(line), m_t(LengthDomain(line)) {}

ON_LineCurve::ON_LineCurve(const ON_3dPoint& start, const ON_3dPoint& end)
    : m_line(start, end), m_t(LengthDomain(m_line)) {}

// t0 and t1 are stored unchecked. IsValid later requires them to be increasing.
ON_LineCurve::ON_LineCurve(const ON_Line& line, double t0, double t1) : m_line(line), m_t(t0, t1) {}

// Both an increasing domain and distinct, valid endpoints are needed.
bool ON_LineCurve::IsValid(ON_TextLog*) const {
  return m_t.IsIncreasing() && m_line.IsValid();
}

bool ON_LineCurve::Transform(const ON_Xform& xform) { return m_line.Transform(xform); }

bool ON_LineCurve::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  return ON_Internal::WriteBox(m_line.BoundingBox(), m_dim, boxmin, boxmax, bGrowBox);
}

ON_Curve* ON_LineCurve::DuplicateCurve() const { return new ON_LineCurve(*this); }

bool ON_LineCurve::EvPoint(double t, ON_3dPoint& point) const {
  // Maps t linearly onto the line's 0..1 parameter. On [0,5], t = 2.5 gives the midpoint, and
  // values outside the domain extrapolate. A 2-D curve has z forced to 0.
  if (!IsSetValue(t) || !m_t.IsValid() || m_t[0] == m_t[1]) return false;
  point = m_line.PointAt((t - m_t[0]) / (m_t[1] - m_t[0]));
  if (m_dim == 2) point.z = 0.0;
  return true;
}

int ON_LineCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double,
                              const ON_Interval* subdomain) const {
  // 1 means the NURBS form reproduces this parameterization exactly. 0 marks a replaced, flipped
  // or rejected domain, yet a curve may still be written below.
  int rc = 1;
  double t[2] = {m_t[0], m_t[1]};
  ON_3dPoint ends[2] = {m_line.from, m_line.to};
  if (!m_t.IsValid() || m_t[0] == m_t[1]) {
    rc = 0;
    t[0] = 0.0;
    t[1] = 1.0;
  } else if (m_t[0] > m_t[1]) {
    // Increasing knots; each control point stays the line's point at its knot.
    rc = 0;
    t[0] = m_t[1];
    t[1] = m_t[0];
    ends[0] = m_line.to;
    ends[1] = m_line.from;
  } else if (subdomain != nullptr) {
    // The subdomain is clipped to the domain: [-1,3] on [0,5] gives [0,3].
    const double s0 = subdomain->IsValid() && subdomain->Min() > m_t[0] ? subdomain->Min() : m_t[0];
    const double s1 = subdomain->IsValid() && subdomain->Max() < m_t[1] ? subdomain->Max() : m_t[1];
    if (!subdomain->IsValid() || !(s0 < s1)) {
      rc = 0;
    } else {
      t[0] = s0;
      t[1] = s1;
      // The ends are evaluated at the clipped parameters, so the NURBS covers only that piece of
      // the line.
      EvPoint(s0, ends[0]);
      EvPoint(s1, ends[1]);
    }
  }
  // Order 2 with two control points needs order + cv_count - 2 = 2 knots. A dimension below 1
  // falls back to 3.
  if (!nurbs_curve.Create(m_dim >= 1 ? m_dim : 3, false, 2, 2)) return 0;
  nurbs_curve.m_knot[0] = t[0];
  nurbs_curve.m_knot[1] = t[1];
  nurbs_curve.SetCV(0, ends[0]);
  nurbs_curve.SetCV(1, ends[1]);
  return rc;
}

bool ON_LineCurve::SetDomain(double t0, double t1) {
  // Rejects unset, non-finite and non-increasing ends, leaving the domain unchanged. Only the
  // parameterization changes, never the line's points.
  if (!(IsSetValue(t0) && IsSetValue(t1) && t0 < t1)) return false;
  m_t.Set(t0, t1);
  return true;
}
