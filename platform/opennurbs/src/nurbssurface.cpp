// Non-uniform rational B-spline surfaces: storage, evaluation, iso-curves, boxes, transforms.
#include "opennurbs_nurbssurface.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "box_output.h"
#include "knot.h"
#include "scratch.h"

namespace {

// The control points of the iso-curve that runs along direction `along`, the other direction
// evaluated at c: point a of `out` (cv_size doubles each, compact) is the point at c of the
// curve through the control points whose `along` index is a.
bool IsoControlPoints(const ON_NurbsSurface& s, int along, double c, double* out) {
  // across is the direction collapsed at c.
  const int across = 1 - along;
  const int cv_size = s.CVSize();
  for (int a = 0; a < s.m_cv_count[along]; ++a) {
    // This is the first CV of the line that runs across; m_cv_stride[across] steps along that
    // line.
    const double* first = along == 0 ? s.CV(a, 0) : s.CV(0, a);
    // For a 5 by 4 grid with along 0, each of the 5 rows a evaluates its 4 CVs with the
    // direction-1 knots at c.
    if (!ON_Internal::EvaluateDeBoor(s.m_knot[across], s.m_order[across], s.m_cv_count[across],
                                     first, s.m_cv_stride[across], cv_size, c,
                                     out + static_cast<size_t>(a) * cv_size))
      return false;
  }
  return true;
}

// Sizes and memory are in place for evaluation.
bool HasEvaluableForm(const ON_NurbsSurface& s) {
  // Only sizes and non-null pointers are checked; knot values and strides are not.
  return s.m_dim >= 1 && s.m_cv && s.m_knot[0] && s.m_knot[1] && s.m_order[0] >= 2 &&
         s.m_order[1] >= 2 && s.m_cv_count[0] >= s.m_order[0] && s.m_cv_count[1] >= s.m_order[1];
}

// Coordinate-wise coincidence with an absolute and a relative tolerance.
bool SameCoordinate(double a, double b) {
  const double d = std::fabs(a - b);
  return d <= ON_ZERO_TOLERANCE || d <= (std::fabs(a) + std::fabs(b)) * ON_RELATIVE_TOLERANCE;
}

// The knot part of the periodic test for one direction.
bool HasPeriodicKnots(int order, int cv_count, const double* knot) {
  if (order <= 2) return false;
  // The minimum number of control points matches the curve's rule: order + 2 up to order 4, and 2
  // * order - 2 above.
  if (cv_count < (order <= 4 ? order + 2 : 2 * order - 2)) return false;
  const double tol =
      ON_SQRT_EPSILON * std::fmax(std::fabs(knot[order - 1] - knot[order - 3]),
                                  std::fabs(knot[cv_count - 1] - knot[order - 2]));
  const int wrap = cv_count - order + 1;
  for (int i = 0; i < 2 * (order - 2); ++i) {
    const double head = knot[i + 1] - knot[i];
    const double tail = knot[wrap + i + 1] - knot[wrap + i];
    if (!(std::fabs(head - tail) <= tol)) return false;
  }
  return true;
}

// Negative values fail too, which guards against wraparound in the products.
bool FitsInt(long long v) { return v >= 0 && v <= INT_MAX; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copying and memory

ON_NurbsSurface::ON_NurbsSurface() = default;

ON_NurbsSurface::ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1,
                                 int cv_count0, int cv_count1) {
  Create(dimension, bIsRational, order0, order1, cv_count0, cv_count1);
}

ON_NurbsSurface::ON_NurbsSurface(const ON_NurbsSurface& src)
    : ON_Surface(src),
      m_dim(src.m_dim),
      m_is_rat(src.m_is_rat),
      m_order{src.m_order[0], src.m_order[1]},
      m_cv_count{src.m_cv_count[0], src.m_cv_count[1]} {
  for (int d = 0; d < 2; ++d) {
    const int knot_count = src.KnotCount(d);
    // A source without knots in a direction leaves that direction null.
    if (src.m_knot[d] && knot_count > 0) {
      m_knot[d] = new double[knot_count];
      m_knot_capacity[d] = knot_count;
      std::memcpy(m_knot[d], src.m_knot[d], sizeof(double) * knot_count);
    }
  }
  const int cv_size = CVSize();
  // The copy is always compact with j fastest. For example, rational 3-D with 4 CVs in direction 1
  // gives strides 16 and 4.
  m_cv_stride[1] = cv_size;
  m_cv_stride[0] = cv_size * m_cv_count[1];
  if (src.m_cv && m_cv_count[0] > 0 && m_cv_count[1] > 0 && cv_size > 0) {
    m_cv_capacity = m_cv_count[0] * m_cv_stride[0];
    // The CVs are copied point by point, so padding in the source strides is dropped.
    m_cv = new double[m_cv_capacity];
    for (int i = 0; i < m_cv_count[0]; ++i)
      for (int j = 0; j < m_cv_count[1]; ++j)
        std::memcpy(CV(i, j), src.CV(i, j), sizeof(double) * cv_size);
  }
}

ON_NurbsSurface& ON_NurbsSurface::operator=(const ON_NurbsSurface& src) {
  // A full temporary copy is built first, and this surface's buffers are released only by the move
  // that follows.
  if (this != &src) *this = ON_NurbsSurface(src);
  return *this;
}

// The base is copied from src, then the move assignment takes over the buffers.
ON_NurbsSurface::ON_NurbsSurface(ON_NurbsSurface&& src) noexcept : ON_Surface(src) {
  *this = std::move(src);
}

ON_NurbsSurface& ON_NurbsSurface::operator=(ON_NurbsSurface&& src) noexcept {
  if (this == &src) return *this;
  // Destroy frees only owned buffers, then every field is taken from src.
  Destroy();
  ON_Surface::operator=(src);
  m_dim = src.m_dim;
  m_is_rat = src.m_is_rat;
  for (int d = 0; d < 2; ++d) {
    m_order[d] = src.m_order[d];
    m_cv_count[d] = src.m_cv_count[d];
    m_knot_capacity[d] = src.m_knot_capacity[d];
    m_knot[d] = src.m_knot[d];
    m_cv_stride[d] = src.m_cv_stride[d];
    // src's pointers are nulled before src.Destroy so it frees nothing that now belongs here.
    src.m_knot[d] = nullptr;
    src.m_knot_capacity[d] = 0;
  }
  m_cv_capacity = src.m_cv_capacity;
  m_cv = src.m_cv;
  src.m_cv = nullptr;
  src.m_cv_capacity = 0;
  src.Destroy();
  return *this;
}

ON_NurbsSurface::~ON_NurbsSurface() { Destroy(); }

bool ON_NurbsSurface::Create(int dimension, bool bIsRational, int order0, int order1,
                             int cv_count0, int cv_count1) {
  if (dimension < 1 || order0 < 2 || order1 < 2 || cv_count0 < order0 || cv_count1 < order1)
    return false;
  // The sizes are computed in 64 bits; FitsInt then rejects any count or stride that would not fit
  // an int.
  const long long cv_size = bIsRational ? dimension + 1LL : dimension;
  const long long knot_count[2] = {order0 + cv_count0 - 2LL, order1 + cv_count1 - 2LL};
  const long long row = cv_size * cv_count1;
  if (!FitsInt(cv_size) || !FitsInt(knot_count[0]) || !FitsInt(knot_count[1]) || !FitsInt(row) ||
      !FitsInt(row * cv_count0))
    return false;  // the sizes overflow the int strides and counts

  for (int d = 0; d < 2; ++d) {
    if (m_knot_capacity[d] < knot_count[d]) {
      // The new buffer is zero-filled and allocated before the old one is deleted, so a throw
      // keeps the old state.
      double* knots = new double[knot_count[d]]();
      // Memory with capacity 0 is not owned: it is replaced but never deleted.
      if (m_knot_capacity[d] > 0) delete[] m_knot[d];
      m_knot[d] = knots;
      m_knot_capacity[d] = static_cast<int>(knot_count[d]);
    }
  }
  const int cv_total = static_cast<int>(row * cv_count0);
  // A buffer that is already large enough is reused with its old contents.
  if (m_cv_capacity < cv_total) {
    double* cv = new double[cv_total]();
    if (m_cv_capacity > 0) delete[] m_cv;
    m_cv = cv;
    m_cv_capacity = cv_total;
  }
  m_dim = dimension;
  m_is_rat = bIsRational ? 1 : 0;
  m_order[0] = order0;
  m_order[1] = order1;
  m_cv_count[0] = cv_count0;
  m_cv_count[1] = cv_count1;
  // The layout is compact with j fastest: stride[1] is one CV and stride[0] is a whole row of
  // cv_count1 CVs.
  m_cv_stride[1] = static_cast<int>(cv_size);
  m_cv_stride[0] = static_cast<int>(row);
  return true;
}

void ON_NurbsSurface::Destroy() {
  for (int d = 0; d < 2; ++d) {
    // Only owned buffers are deleted; all sizes and pointers are reset either way.
    if (m_knot_capacity[d] > 0) delete[] m_knot[d];
    m_knot[d] = nullptr;
    m_knot_capacity[d] = 0;
    m_order[d] = 0;
    m_cv_count[d] = 0;
    m_cv_stride[d] = 0;
  }
  if (m_cv_capacity > 0) delete[] m_cv;
  m_cv = nullptr;
  m_cv_capacity = 0;
  m_dim = 0;
  m_is_rat = 0;
}

// Returns null for geometry that is not an ON_NurbsSurface.
ON_NurbsSurface* ON_NurbsSurface::Cast(ON_Geometry* geometry) {
  return dynamic_cast<ON_NurbsSurface*>(geometry);
}

const ON_NurbsSurface* ON_NurbsSurface::Cast(const ON_Geometry* geometry) {
  return dynamic_cast<const ON_NurbsSurface*>(geometry);
}

ON_Surface* ON_NurbsSurface::DuplicateSurface() const { return new ON_NurbsSurface(*this); }

int ON_NurbsSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double) const {
  // The tolerance is unused; the result is an exact copy.
  if (&nurbs_surface != this) nurbs_surface = *this;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Validity and parameters

bool ON_NurbsSurface::IsValid(ON_TextLog*) const {
  if (!HasEvaluableForm(*this)) return false;
  const int cv_size = CVSize();
  if (m_cv_stride[0] < cv_size || m_cv_stride[1] < cv_size) return false;
  // The two index directions must not overlap in memory.
  if (static_cast<long long>(m_cv_stride[0]) < static_cast<long long>(m_cv_stride[1]) * m_cv_count[1] &&
      static_cast<long long>(m_cv_stride[1]) < static_cast<long long>(m_cv_stride[0]) * m_cv_count[0])
    return false;
  for (int d = 0; d < 2; ++d) {
    const int order = m_order[d];
    const int cv_count = m_cv_count[d];
    const double* knot = m_knot[d];
    const int knot_count = KnotCount(d);
    for (int k = 0; k < knot_count; ++k)
      if (!std::isfinite(knot[k]) || knot[k] == ON_UNSET_VALUE) return false;
    for (int k = 0; k + 1 < knot_count; ++k)
      if (knot[k] > knot[k + 1]) return false;
    // No knot repeated order times, and non-empty first and last spans.
    for (int k = 0; k + order - 1 < knot_count; ++k)
      if (!(knot[k] < knot[k + order - 1])) return false;
    if (!(knot[order - 2] < knot[order - 1]) || !(knot[cv_count - 2] < knot[cv_count - 1]))
      return false;
  }
  return true;
}

ON_Interval ON_NurbsSurface::Domain(int dir) const {
  // Any nonzero dir selects direction 1.
  const int d = dir ? 1 : 0;
  // Sizes that cannot define a domain give a default-constructed interval.
  if (!m_knot[d] || m_order[d] < 2 || m_cv_count[d] < m_order[d]) return ON_Interval();
  return ON_Interval(m_knot[d][m_order[d] - 2], m_knot[d][m_cv_count[d] - 1]);
}

bool ON_NurbsSurface::SetKnot(int dir, int knot_index, double knot_value) {
  const int d = dir ? 1 : 0;
  if (!m_knot[d] || knot_index < 0 || knot_index >= KnotCount(d)) return false;
  m_knot[d][knot_index] = knot_value;
  return true;
}

bool ON_NurbsSurface::IsPeriodic(int dir) const {
  // Unlike Domain, dir must be exactly 0 or 1 here.
  if ((dir != 0 && dir != 1) || !HasEvaluableForm(*this)) return false;
  const int order = m_order[dir];
  const int cv_count = m_cv_count[dir];
  if (!HasPeriodicKnots(order, cv_count, m_knot[dir])) return false;
  // The last order - 1 control points of every row in this direction repeat its first ones.
  const int wrap = cv_count - order + 1;
  // Every row across the tested direction must wrap, so a single mismatched row makes the surface
  // non-periodic in dir.
  for (int row = 0; row < m_cv_count[1 - dir]; ++row) {
    for (int k = 0; k < order - 1; ++k) {
      ON_3dPoint head, tail;
      const bool ok = dir == 0 ? GetCV(k, row, head) && GetCV(wrap + k, row, tail)
                               : GetCV(row, k, head) && GetCV(row, wrap + k, tail);
      // A zero weight fails GetCV, which makes the surface non-periodic.
      if (!ok) return false;
      for (int c = 0; c < 3; ++c)
        if (!SameCoordinate(head[c], tail[c])) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Evaluation and iso-curves

bool ON_NurbsSurface::EvPoint(double u, double v, ON_3dPoint& point) const {
  if (!HasEvaluableForm(*this)) return false;
  const int cv_size = CVSize();
  // The iso-curve along u at v, evaluated at u.
  ON_Internal::ScratchBuffer<double, 64> column(static_cast<size_t>(m_cv_count[0]) * cv_size);
  ON_Internal::ScratchBuffer<double, 8> h(static_cast<size_t>(cv_size));
  if (!IsoControlPoints(*this, 0, v, column.data()) ||
      !ON_Internal::EvaluateDeBoor(m_knot[0], m_order[0], m_cv_count[0], column.data(), cv_size,
                                   cv_size, u, h.data()))
    return false;
  double w = 1.0;
  if (m_is_rat) {
    w = h[m_dim];
    // Rational points are divided by the evaluated weight; a zero weight fails.
    if (w == 0.0) return false;
  }
  ON_3dPoint p;
  for (int k = 0; k < m_dim && k < 3; ++k) p[k] = h[k] / w;
  point = p;
  return true;
}

ON_Curve* ON_NurbsSurface::IsoCurve(int dir, double c) const {
  // This requires full IsValid, which checks more than EvPoint's HasEvaluableForm.
  if ((dir != 0 && dir != 1) || !IsValid()) return nullptr;
  // dir 0 runs along u (v fixed at c), dir 1 along v (u fixed at c).
  const int cv_size = CVSize();
  ON_Internal::ScratchBuffer<double, 64> cvs(static_cast<size_t>(m_cv_count[dir]) * cv_size);
  if (!IsoControlPoints(*this, dir, c, cvs.data())) return nullptr;
  ON_NurbsCurve* curve = new ON_NurbsCurve();
  // The curve gets the knots and order of dir, with the collapsed points as its control points.
  if (!curve->Create(m_dim, m_is_rat != 0, m_order[dir], m_cv_count[dir])) {
    delete curve;
    return nullptr;
  }
  // Create gave the curve a compact stride of cv_size, which these memcpy calls rely on.
  std::memcpy(curve->m_knot, m_knot[dir], sizeof(double) * KnotCount(dir));
  for (int k = 0; k < m_cv_count[dir]; ++k)
    std::memcpy(curve->CV(k), &cvs[static_cast<size_t>(k) * cv_size], sizeof(double) * cv_size);
  return curve;
}

// ---------------------------------------------------------------------------------------------
// Control points

double ON_NurbsSurface::Weight(int i, int j) const {
  if (!m_is_rat) return 1.0;
  // A bad index reports ON_UNSET_VALUE only for rational surfaces; non-rational ones return 1 for
  // any index.
  if (!m_cv || i < 0 || i >= m_cv_count[0] || j < 0 || j >= m_cv_count[1]) return ON_UNSET_VALUE;
  return CV(i, j)[m_dim];
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_3dPoint& point) const {
  if (!m_cv || i < 0 || i >= m_cv_count[0] || j < 0 || j >= m_cv_count[1]) return false;
  const double* cv = CV(i, j);
  const double w = m_is_rat ? cv[m_dim] : 1.0;
  if (w == 0.0) return false;
  ON_3dPoint p;
  // For non-rational surfaces w is 1, so the coordinates are copied unchanged.
  for (int k = 0; k < m_dim && k < 3; ++k) p[k] = cv[k] / w;
  point = p;
  return true;
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_4dPoint& point) const {
  if (!m_cv || i < 0 || i >= m_cv_count[0] || j < 0 || j >= m_cv_count[1]) return false;
  const double* cv = CV(i, j);
  ON_4dPoint p(0.0, 0.0, 0.0, m_is_rat ? cv[m_dim] : 1.0);
  for (int k = 0; k < m_dim && k < 3; ++k) p[k] = cv[k];
  point = p;
  return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_3dPoint& point) {
  if (!m_cv || i < 0 || i >= m_cv_count[0] || j < 0 || j >= m_cv_count[1]) return false;
  double* cv = CV(i, j);
  // Dimensions beyond 3 are zeroed, and rational CVs get weight 1 so the values are the point
  // itself.
  for (int k = 0; k < m_dim; ++k) cv[k] = k < 3 ? point[k] : 0.0;
  if (m_is_rat) cv[m_dim] = 1.0;
  return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_4dPoint& point) {
  if (!m_cv || i < 0 || i >= m_cv_count[0] || j < 0 || j >= m_cv_count[1]) return false;
  double* cv = CV(i, j);
  if (m_is_rat) {
    for (int k = 0; k < m_dim; ++k) cv[k] = k < 3 ? point[k] : 0.0;
    cv[m_dim] = point.w;
    return true;
  }
  // A non-rational surface keeps the Euclidean point; weight 0 has none.
  const bool ok = point.w != 0.0;
  const double scale = ok ? 1.0 / point.w : 1.0;
  for (int k = 0; k < m_dim; ++k) cv[k] = k < 3 ? point[k] * scale : 0.0;
  // False means the raw values were written unscaled.
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Box and transformation

bool ON_NurbsSurface::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const {
  if (!m_cv || m_dim < 1 || m_cv_count[0] < 1 || m_cv_count[1] < 1) return false;
  ON_BoundingBox box;
  for (int i = 0; i < m_cv_count[0]; ++i) {
    for (int j = 0; j < m_cv_count[1]; ++j) {
      ON_3dPoint p;
      if (!GetCV(i, j, p)) return false;  // weight 0: no Euclidean point
      // The first CV (i + j == 0) starts the box; the rest grow it.
      box.Set(p, i + j > 0);
    }
  }
  return ON_Internal::WriteBox(box, m_dim, boxmin, boxmax, bGrowBox);
}

bool ON_NurbsSurface::Transform(const ON_Xform& xform) {
  // Unlike the curve, dimensions above 3 are refused.
  if (!m_cv || m_dim < 1 || m_dim > 3 || m_cv_count[0] < 1 || m_cv_count[1] < 1) return false;
  const bool perspective = xform[3][0] != 0.0 || xform[3][1] != 0.0 || xform[3][2] != 0.0;
  // With no perspective terms, r[3] is xform[3][3] times 1 for every CV, so a zero would divide by
  // zero below.
  if (!m_is_rat && !perspective && xform[3][3] == 0.0) return false;  // every point at infinity
  if (!m_is_rat && perspective) {
    // A projective map needs weights: the same surface with every weight 1.
    ON_NurbsSurface rational;
    // A rational copy is built with weight 1 on every CV, then moved into this surface; its
    // buffers replace the old ones.
    if (!rational.Create(m_dim, true, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]))
      return false;
    for (int d = 0; d < 2; ++d)
      std::memcpy(rational.m_knot[d], m_knot[d], sizeof(double) * KnotCount(d));
    for (int i = 0; i < m_cv_count[0]; ++i) {
      for (int j = 0; j < m_cv_count[1]; ++j) {
        std::memcpy(rational.CV(i, j), CV(i, j), sizeof(double) * m_dim);
        rational.CV(i, j)[m_dim] = 1.0;
      }
    }
    *this = std::move(rational);
  }
  for (int i = 0; i < m_cv_count[0]; ++i) {
    for (int j = 0; j < m_cv_count[1]; ++j) {
      double* cv = CV(i, j);
      // Rational CVs are already weighted, so the stored weight enters as w.
      double h[4] = {0.0, 0.0, 0.0, m_is_rat ? cv[m_dim] : 1.0};
      for (int k = 0; k < m_dim; ++k) h[k] = cv[k];
      double r[4];
      for (int row = 0; row < 4; ++row)
        r[row] = xform[row][0] * h[0] + xform[row][1] * h[1] + xform[row][2] * h[2] +
                 xform[row][3] * h[3];
      if (m_is_rat) {
        for (int k = 0; k < m_dim; ++k) cv[k] = r[k];
        cv[m_dim] = r[3];
      } else {
        // Here r[3] is xform[3][3]; for example, 2 halves every coordinate.
        for (int k = 0; k < m_dim; ++k) cv[k] = r[k] / r[3];
      }
    }
  }
  return true;
}
