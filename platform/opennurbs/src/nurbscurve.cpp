// NURBS curves: storage, evaluation, control points, periodicity, transforms and trimming.
#include "opennurbs_nurbscurve.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "box_output.h"
#include "knot.h"
#include "scratch.h"

namespace {

// NaN and infinities fail isfinite, and the unset marker is rejected explicitly.
bool IsSetValue(double t) { return t != ON_UNSET_VALUE && std::isfinite(t); }

// Grows an owned buffer to at least n doubles. A zero capacity means the memory is not ours:
// it is replaced, never freed.
void ReserveDoubles(double*& buffer, int& capacity, int n) {
  // The buffer is reused when it is large enough, so it never shrinks, and its contents are kept.
  if (buffer != nullptr && n <= capacity) return;
  const size_t bytes = static_cast<size_t>(n) * sizeof(double);
  // Only capacity > 0 marks memory that came from malloc or realloc here. Otherwise the old
  // pointer is simply replaced. On failure bad_alloc is thrown, and buffer and capacity are left
  // as they were.
  void* p = capacity > 0 ? std::realloc(buffer, bytes) : std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  buffer = static_cast<double*>(p);
  capacity = n;
}

void FreeDoubles(double*& buffer, int& capacity) {
  // Memory is freed only when owned, but both fields are always reset, so a second call does
  // nothing.
  if (capacity > 0) std::free(buffer);
  buffer = nullptr;
  capacity = 0;
}

// Coordinates equal within openNURBS's point-coincidence tolerances.
bool CoordinatesCoincide(double a, double b) {
  const double d = std::fabs(a - b);
  // The relative test grows with the magnitudes, so large coordinates tolerate proportionally
  // larger gaps than the absolute test alone would.
  return d <= ON_ZERO_TOLERANCE || d <= (std::fabs(a) + std::fabs(b)) * ON_RELATIVE_TOLERANCE;
}

// Stores the homogeneous control points with weight 1 (a non-rational curve becomes rational).
void ChangeToRational(ON_NurbsCurve& curve) {
  const int dim = curve.m_dim;
  const int stride = dim + 1;
  double* fresh = nullptr;
  int capacity = 0;
  // The new array is compact with stride dim + 1. It is read through CV(i), which honours the old
  // stride.
  ReserveDoubles(fresh, capacity, curve.m_cv_count * stride);
  for (int i = 0; i < curve.m_cv_count; ++i) {
    const double* p = curve.CV(i);
    double* q = fresh + static_cast<size_t>(i) * stride;
    for (int c = 0; c < dim; ++c) q[c] = p[c];
    q[dim] = 1.0;
  }
  // The old array is freed only after copying, because CV(i) reads it until the loop ends.
  FreeDoubles(curve.m_cv, curve.m_cv_capacity);
  curve.m_cv = fresh;
  curve.m_cv_capacity = capacity;
  curve.m_cv_stride = stride;
  curve.m_is_rat = 1;
}

}  // namespace

ON_NurbsCurve::ON_NurbsCurve() = default;

ON_NurbsCurve::ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count) {
  Create(dimension, bIsRational, order, cv_count);
}

// Delegates to operator=, which runs Destroy on the just-defaulted members first. Destroy frees
// nothing because both capacities are 0.
ON_NurbsCurve::ON_NurbsCurve(const ON_NurbsCurve& src) : ON_Curve(src) { *this = src; }

ON_NurbsCurve& ON_NurbsCurve::operator=(const ON_NurbsCurve& src) {
  if (this == &src) return *this;
  ON_Curve::operator=(src);
  // Destroy leaves both pointers null, so ReserveDoubles allocates fresh buffers rather than
  // reusing this object's old ones.
  Destroy();
  m_dim = src.m_dim;
  m_is_rat = src.m_is_rat;
  m_order = src.m_order;
  m_cv_count = src.m_cv_count;
  const int knot_count = src.KnotCount();
  // A source without knots leaves m_knot null.
  if (src.m_knot != nullptr && knot_count > 0) {
    ReserveDoubles(m_knot, m_knot_capacity, knot_count);
    std::memcpy(m_knot, src.m_knot, static_cast<size_t>(knot_count) * sizeof(double));
  }
  const int cv_size = src.CVSize();
  if (src.m_cv != nullptr && cv_size > 0 && src.m_cv_count > 0) {
    ReserveDoubles(m_cv, m_cv_capacity, src.m_cv_count * cv_size);
    // Copying CV by CV drops any padding in a source stride larger than cv_size, so the copy is
    // always compact.
    for (int i = 0; i < src.m_cv_count; ++i)
      std::memcpy(m_cv + static_cast<size_t>(i) * cv_size, src.CV(i),
                  static_cast<size_t>(cv_size) * sizeof(double));
  }
  // The stride is set to the compact size even when no control points were copied.
  m_cv_stride = cv_size > 0 ? cv_size : 0;
  return *this;
}

// The base is copy-constructed from src, then every member is taken over by the move assignment.
ON_NurbsCurve::ON_NurbsCurve(ON_NurbsCurve&& src) noexcept : ON_Curve(src) {
  *this = static_cast<ON_NurbsCurve&&>(src);
}

ON_NurbsCurve& ON_NurbsCurve::operator=(ON_NurbsCurve&& src) noexcept {
  if (this == &src) return *this;
  ON_Curve::operator=(src);
  Destroy();
  m_dim = src.m_dim;
  m_is_rat = src.m_is_rat;
  m_order = src.m_order;
  m_cv_count = src.m_cv_count;
  // Capacities travel with the pointers, so a buffer that src did not own (capacity 0) is still
  // not freed here.
  m_knot_capacity = src.m_knot_capacity;
  m_knot = src.m_knot;
  m_cv_stride = src.m_cv_stride;
  m_cv_capacity = src.m_cv_capacity;
  m_cv = src.m_cv;
  // src's pointers are nulled before src.Destroy, so it cannot free the buffers just taken;
  // Destroy then only zeroes its sizes.
  src.m_knot = nullptr;
  src.m_knot_capacity = 0;
  src.m_cv = nullptr;
  src.m_cv_capacity = 0;
  src.Destroy();
  return *this;
}

ON_NurbsCurve::~ON_NurbsCurve() { Destroy(); }

bool ON_NurbsCurve::Create(int dimension, bool bIsRational, int order, int cv_count) {
  if (dimension < 1 || order < 2 || cv_count < order) return false;
  // The arithmetic is 64-bit to catch int overflow. For example, order 4 with 6 non-rational 3-D
  // points gives stride 3, 8 knots and 18 doubles.
  const long long stride = static_cast<long long>(dimension) + (bIsRational ? 1 : 0);
  const long long knot_count = static_cast<long long>(order) + cv_count - 2;
  const long long cv_doubles = stride * cv_count;
  if (stride > INT_MAX || knot_count > INT_MAX || cv_doubles > INT_MAX) return false;
  // Any failure returns before a member changes. Buffers that are already large enough are reused
  // without being cleared.
  ReserveDoubles(m_knot, m_knot_capacity, static_cast<int>(knot_count));
  ReserveDoubles(m_cv, m_cv_capacity, static_cast<int>(cv_doubles));
  // Sizes are stored only after both allocations, so a bad_alloc leaves the old sizes matching the
  // old buffers.
  m_dim = dimension;
  m_is_rat = bIsRational ? 1 : 0;
  m_order = order;
  m_cv_count = cv_count;
  m_cv_stride = static_cast<int>(stride);
  return true;
}

bool ON_NurbsCurve::CreateClampedUniformNurbs(int dimension, int order, int point_count,
                                              const ON_3dPoint* point, double knot_delta) {
  if (dimension < 1 || dimension > 3 || point == nullptr) return false;
  if (!Create(dimension, false, order, point_count)) return false;
  // The points are written before knot_delta is checked, so a non-positive or NaN delta returns
  // false with the CVs set and the knots unset.
  for (int i = 0; i < point_count; ++i) SetCV(i, point[i]);
  if (!(knot_delta > 0.0)) return false;
  const int knot_count = KnotCount();
  // Order 4, 6 points and delta 1 give knots 0 0 0 1 2 3 3 3 across the three loops, with end = 3
  // and domain [0, 3].
  for (int i = order - 2; i < point_count; ++i) m_knot[i] = (i - (order - 2)) * knot_delta;
  for (int i = 0; i < order - 2; ++i) m_knot[i] = 0.0;
  const double end = (point_count - order + 1) * knot_delta;
  for (int i = point_count; i < knot_count; ++i) m_knot[i] = end;
  return true;
}

void ON_NurbsCurve::Destroy() {
  FreeDoubles(m_knot, m_knot_capacity);
  FreeDoubles(m_cv, m_cv_capacity);
  m_dim = 0;
  m_is_rat = 0;
  m_order = 0;
  m_cv_count = 0;
  m_cv_stride = 0;
}

bool ON_NurbsCurve::IsValid(ON_TextLog*) const {
  if (m_dim < 1 || m_order < 2 || m_cv_count < m_order) return false;
  // The stride may be larger than CVSize, for padding, but never smaller.
  if (m_knot == nullptr || m_cv == nullptr || m_cv_stride < CVSize()) return false;
  const int knot_count = KnotCount();
  for (int i = 0; i < knot_count; ++i) {
    if (!IsSetValue(m_knot[i])) return false;
    if (i > 0 && m_knot[i] < m_knot[i - 1]) return false;
  }
  // Non-empty end spans; no knot repeated more than degree times.
  if (!(m_knot[m_order - 2] < m_knot[m_order - 1])) return false;
  // The last span, which closes the domain, must not be empty.
  if (!(m_knot[m_cv_count - 2] < m_knot[m_cv_count - 1])) return false;
  for (int i = 0; i + m_order - 1 < knot_count; ++i)
    if (!(m_knot[i] < m_knot[i + m_order - 1])) return false;
  const int cv_size = CVSize();
  for (int i = 0; i < m_cv_count; ++i) {
    const double* cv = CV(i);
    for (int c = 0; c < cv_size; ++c)
      if (!std::isfinite(cv[c])) return false;
  }
  return true;
}

bool ON_NurbsCurve::Transform(const ON_Xform& xform) {
  if (m_cv == nullptr || m_dim < 1 || m_cv_count < 1) return false;
  // Only nonzero perspective terms force weights; xform[3][3] alone is handled by the non-rational
  // scaling below.
  if (!m_is_rat && (xform[3][0] != 0.0 || xform[3][1] != 0.0 || xform[3][2] != 0.0))
    ChangeToRational(*this);
  // Only the first three coordinates take part; higher dimensions keep their values.
  const int n = m_dim < 3 ? m_dim : 3;
  for (int i = 0; i < m_cv_count; ++i) {
    double* cv = CV(i);
    // Rational CVs already hold weighted coordinates, so the stored weight is fed in as the
    // homogeneous w.
    double h[4] = {0.0, 0.0, 0.0, m_is_rat ? cv[m_dim] : 1.0};
    for (int c = 0; c < n; ++c) h[c] = cv[c];
    double r[4];
    for (int row = 0; row < 4; ++row)
      r[row] = xform[row][0] * h[0] + xform[row][1] * h[1] + xform[row][2] * h[2] +
               xform[row][3] * h[3];
    if (m_is_rat) {
      for (int c = 0; c < n; ++c) cv[c] = r[c];
      cv[m_dim] = r[3];
    } else {
      // Here r[3] equals xform[3][3], because the perspective terms are zero; for example, 2
      // halves every coordinate. A zero or one leaves the coordinates unscaled.
      const double s = (r[3] != 0.0 && r[3] != 1.0) ? 1.0 / r[3] : 1.0;
      for (int c = 0; c < n; ++c) cv[c] = r[c] * s;
    }
  }
  return true;
}

bool ON_NurbsCurve::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  if (m_cv == nullptr || m_cv_count < 1 || m_dim < 1) return false;
  ON_BoundingBox box;
  for (int i = 0; i < m_cv_count; ++i) {
    ON_3dPoint p;
    if (!GetCV(i, p)) return false;
    // Passing false for the first point starts the box at it; later points grow it.
    box.Set(p, i > 0);
  }
  return ON_Internal::WriteBox(box, m_dim, boxmin, boxmax, bGrowBox);
}

ON_Curve* ON_NurbsCurve::DuplicateCurve() const { return new ON_NurbsCurve(*this); }

ON_Interval ON_NurbsCurve::Domain() const {
  // The domain runs from knot[order-2] to knot[cv_count-1]; for the knots 0 0 0 1 2 3 3 3 that is
  // [0, 3].
  if (m_knot == nullptr || m_order < 2 || m_cv_count < m_order) return ON_Interval::EmptyInterval;
  return ON_Interval(m_knot[m_order - 2], m_knot[m_cv_count - 1]);
}

bool ON_NurbsCurve::IsPeriodic() const {
  if (m_order <= 2 || m_knot == nullptr || m_cv == nullptr) return false;
  // Order 4 needs at least 6 control points; order 6 needs at least 10.
  if (m_cv_count < (m_order <= 4 ? m_order + 2 : 2 * m_order - 2)) return false;
  const double* k = m_knot;
  // The tolerance scales with the width of the first spans or of the whole domain, whichever is
  // larger.
  const double tol =
      ON_SQRT_EPSILON * std::fmax(std::fabs(k[m_order - 1] - k[m_order - 3]),
                                  std::fabs(k[m_cv_count - 1] - k[m_order - 2]));
  // The spacing of the knots at the start repeats at the end.
  const int j = m_cv_count - m_order + 1;
  for (int i = 0; i < 2 * (m_order - 2); ++i) {
    const double start_step = k[i + 1] - k[i];
    const double end_step = k[j + i + 1] - k[j + i];
    if (!(std::fabs(start_step - end_step) <= tol)) return false;
  }
  // The last order - 1 control points wrap onto the first ones.
  const int n = m_dim < 3 ? m_dim : 3;
  for (int i = 0; i < m_order - 1; ++i) {
    ON_3dPoint a, b;
    // GetCV fails on a zero weight, which makes the curve count as non-periodic.
    if (!GetCV(i, a) || !GetCV(j + i, b)) return false;
    for (int c = 0; c < n; ++c)
      if (!CoordinatesCoincide(a[c], b[c])) return false;
  }
  return true;
}

bool ON_NurbsCurve::EvPoint(double t, ON_3dPoint& point) const {
  if (!IsSetValue(t) || m_knot == nullptr || m_cv == nullptr || m_dim < 1 || m_order < 2 ||
      m_cv_count < m_order || m_cv_stride < CVSize())
    return false;
  const int cv_size = CVSize();
  ON_Internal::ScratchBuffer<double, 8> h(static_cast<size_t>(cv_size));
  // The scratch buffer receives the homogeneous point of cv_size doubles.
  if (!ON_Internal::EvaluateDeBoor(m_knot, m_order, m_cv_count, m_cv, m_cv_stride, cv_size, t,
                                   h.data()))
    return false;
  // Rational results are divided by the evaluated weight, and a zero weight fails.
  const double w = m_is_rat ? h[static_cast<size_t>(m_dim)] : 1.0;
  if (w == 0.0) return false;
  ON_3dPoint p(0.0, 0.0, 0.0);
  const int n = m_dim < 3 ? m_dim : 3;
  for (int c = 0; c < n; ++c) p[c] = h[static_cast<size_t>(c)] / w;
  point = p;
  return true;
}

int ON_NurbsCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double,
                               const ON_Interval* subdomain) const {
  // The tolerance is ignored: the curve is copied unless the target is this curve, and then the
  // copy is trimmed when a subdomain is given.
  if (&nurbs_curve != this) nurbs_curve = *this;
  if (subdomain != nullptr && !nurbs_curve.Trim(*subdomain)) return 0;
  return 1;
}

bool ON_NurbsCurve::Trim(const ON_Interval& subdomain) {
  if (!IsValid() || !subdomain.IsValid()) return false;
  const ON_Interval domain = Domain();
  // The subdomain is clamped to the domain. A subdomain that meets the domain in no span returns
  // false, and one covering the whole domain changes nothing.
  const double t0 = std::fmax(subdomain.Min(), domain[0]);
  const double t1 = std::fmin(subdomain.Max(), domain[1]);
  if (!(t0 < t1)) return false;
  if (t0 == domain[0] && t1 == domain[1]) return true;

  // Insert both new ends until each has full multiplicity (degree): the control polygon then
  // holds the part between them as a curve clamped at t0 and t1.
  const int cv_size = CVSize();
  const int degree = m_order - 1;
  // All the work happens on copies, so a failed insertion leaves the curve as it was.
  std::vector<double> knot(m_knot, m_knot + KnotCount());
  std::vector<double> cv(static_cast<size_t>(m_cv_count) * cv_size);
  for (int i = 0; i < m_cv_count; ++i)
    for (int c = 0; c < cv_size; ++c) cv[static_cast<size_t>(i) * cv_size + c] = CV(i)[c];
  for (const double t : {t0, t1}) {
    int multiplicity = 0;
    // Multiplicity counts knots exactly equal to t, so a knot that is only close to t still gets a
    // full insertion.
    for (const double k : knot) multiplicity += k == t ? 1 : 0;
    for (; multiplicity < degree; ++multiplicity)
      if (!ON_Internal::InsertKnot(knot, cv, cv_size, m_order, t)) return false;
  }
  const int knot_count = static_cast<int>(knot.size());
  int last0 = -1, first1 = -1;
  for (int i = 0; i < knot_count; ++i) {
    if (knot[i] == t0) last0 = i;
    // last0 is the final copy of t0, and first1 is the first copy of t1.
    if (knot[i] == t1 && first1 < 0) first1 = i;
  }
  // Cubic knots 0 0 0 1 2 3 3 3 trimmed to [1, 2] become 0 0 0 1 1 1 2 2 2 3 3 3. That gives last0
  // = 5 and first1 = 6, so a = 3, b = 6, 4 control points and knots 1 1 1 2 2 2.
  const int a = last0 - degree + 1;  // first control point kept
  const int b = first1;              // last control point kept
  if (a < 0 || b < a + degree || b + degree - 1 >= knot_count) return false;

  const int dim = m_dim;
  const bool rational = m_is_rat != 0;
  // Create reuses the existing buffers when they are large enough and sets a compact stride, which
  // the copy below relies on.
  if (!Create(dim, rational, m_order, b - a + 1)) return false;
  for (int i = 0; i < b + degree - a; ++i) m_knot[i] = knot[static_cast<size_t>(a + i)];
  for (int i = 0; i < m_cv_count; ++i)
    for (int c = 0; c < cv_size; ++c) m_cv[static_cast<size_t>(i) * cv_size + c] =
        cv[static_cast<size_t>(a + i) * cv_size + c];
  return true;
}

bool ON_NurbsCurve::SetKnot(int knot_index, double knot_value) {
  // The index is checked against KnotCount only; the order of the knots is not enforced.
  if (m_knot == nullptr || knot_index < 0 || knot_index >= KnotCount()) return false;
  m_knot[knot_index] = knot_value;
  return true;
}

double ON_NurbsCurve::Weight(int cv_index) const {
  // Non-rational curves and bad indices both report weight 1.
  if (!m_is_rat || m_cv == nullptr || cv_index < 0 || cv_index >= m_cv_count) return 1.0;
  return CV(cv_index)[m_dim];
}

bool ON_NurbsCurve::GetCV(int cv_index, ON_3dPoint& point) const {
  if (m_cv == nullptr || cv_index < 0 || cv_index >= m_cv_count || m_dim < 1) return false;
  const double* cv = CV(cv_index);
  const double w = m_is_rat ? cv[m_dim] : 1.0;
  if (w == 0.0) return false;
  ON_3dPoint p(0.0, 0.0, 0.0);
  const int n = m_dim < 3 ? m_dim : 3;
  // Rational CVs are stored weighted, so the Euclidean point is the coordinates divided by the
  // weight.
  for (int c = 0; c < n; ++c) p[c] = m_is_rat ? cv[c] / w : cv[c];
  point = p;
  return true;
}

bool ON_NurbsCurve::GetCV(int cv_index, ON_4dPoint& point) const {
  if (m_cv == nullptr || cv_index < 0 || cv_index >= m_cv_count || m_dim < 1) return false;
  const double* cv = CV(cv_index);
  // The 4-D form returns the stored weighted values and weight as they are.
  ON_4dPoint p(0.0, 0.0, 0.0, m_is_rat ? cv[m_dim] : 1.0);
  const int n = m_dim < 3 ? m_dim : 3;
  for (int c = 0; c < n; ++c) p[c] = cv[c];
  point = p;
  return true;
}

bool ON_NurbsCurve::SetCV(int cv_index, const ON_3dPoint& point) {
  if (m_cv == nullptr || cv_index < 0 || cv_index >= m_cv_count || m_dim < 1) return false;
  double* cv = CV(cv_index);
  // Dimensions beyond 3 are zeroed, and a rational CV gets weight 1, so the stored values are the
  // point itself.
  for (int c = 0; c < m_dim; ++c) cv[c] = c < 3 ? point[c] : 0.0;
  if (m_is_rat) cv[m_dim] = 1.0;
  return true;
}

bool ON_NurbsCurve::SetCV(int cv_index, const ON_4dPoint& point) {
  if (m_cv == nullptr || cv_index < 0 || cv_index >= m_cv_count || m_dim < 1) return false;
  double* cv = CV(cv_index);
  if (m_is_rat) {
    for (int c = 0; c < m_dim; ++c) cv[c] = c < 3 ? point[c] : 0.0;
    cv[m_dim] = point.w;
    return true;
  }
  // A non-rational curve keeps the Euclidean point; weight 0 has none, so the raw values stay.
  const bool ok = point.w != 0.0;
  const double s = ok ? 1.0 / point.w : 1.0;
  for (int c = 0; c < m_dim; ++c) cv[c] = c < 3 ? point[c] * s : 0.0;
  // False means the raw values were written because there was no point to scale to.
  return ok;
}
