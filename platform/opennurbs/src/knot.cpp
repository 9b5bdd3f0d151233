// Knot-vector operations: span search, de Boor evaluation, knot insertion.
#include "knot.h"

#include <cmath>

#include "scratch.h"

namespace ON_Internal {

bool FindSpan(const double* knot, int order, int cv_count, double t, int* span) {
  // lo and hi are the first and last spans inside the domain.
  const int lo = order - 2;
  const int hi = cv_count - 2;
  if (knot == nullptr || order < 2 || hi < lo) return false;
  int s = lo;
  // t at or past knot[hi] goes to the last span, so the domain's end belongs to it, as do values
  // beyond the end.
  if (t >= knot[hi]) {
    s = hi;
  } else {
    // Largest s with knot[s] <= t (lo when t lies before the domain).
    int a = lo, b = hi;
    // The loop keeps knot[b] > t and knot[a] <= t (or a == lo when t lies before the domain),
    // closing in on the largest such a.
    while (b - a > 1) {
      const int m = a + (b - a) / 2;
      if (knot[m] <= t)
        a = m;
      else
        b = m;
    }
    s = a;
  }
  while (s > lo && !(knot[s] < knot[s + 1])) --s;
  while (s < hi && !(knot[s] < knot[s + 1])) ++s;
  // Stepping down and then up over empty spans ends on an empty span only when every span in [lo,
  // hi] is empty.
  if (!(knot[s] < knot[s + 1])) return false;
  *span = s;
  return true;
}

bool EvaluateDeBoor(const double* knot, int order, int cv_count, const double* cv, int cv_stride,
                    int cv_size, double t, double* result) {
  int s = 0;
  if (cv == nullptr || cv_size < 1 || !FindSpan(knot, order, cv_count, t, &s)) return false;
  const int degree = order - 1;
  // Holds order points of cv_size doubles each, one row per point.
  ScratchBuffer<double, 64> work(static_cast<size_t>(order) * static_cast<size_t>(cv_size));
  // work point i starts as control point s - degree + 1 + i.
  for (int i = 0; i < order; ++i) {
    // The first point used is s - degree + 1. With order 4 and s = 2, this copies control points
    // 0..3.
    const double* p = cv + static_cast<size_t>(s - degree + 1 + i) * static_cast<size_t>(cv_stride);
    for (int c = 0; c < cv_size; ++c) work[static_cast<size_t>(i) * cv_size + c] = p[c];
  }
  for (int r = 1; r <= degree; ++r) {
    // i runs downward so that row i is blended with row i - 1 while that row still holds the
    // previous round's value.
    for (int i = degree; i >= r; --i) {
      const double k0 = knot[s - degree + i];
      const double k1 = knot[s + 1 + i - r];
      // A zero-width knot pair would divide by zero, so it fails instead.
      if (!(k1 > k0)) return false;
      // For degree 1, with knots 0 and 1 and t = 0.25: a = 0.25, and the result is 0.75*P0 +
      // 0.25*P1.
      const double a = (t - k0) / (k1 - k0);
      double* q = &work[static_cast<size_t>(i) * cv_size];
      const double* p = q - cv_size;
      for (int c = 0; c < cv_size; ++c) q[c] = (1.0 - a) * p[c] + a * q[c];
    }
  }
  // After degree rounds, the point on the curve sits in the last row.
  for (int c = 0; c < cv_size; ++c) result[c] = work[static_cast<size_t>(degree) * cv_size + c];
  return true;
}

bool InsertKnot(std::vector<double>& knot, std::vector<double>& cv, int cv_size, int order,
                double t) {
  const int degree = order - 1;
  const int cv_count = static_cast<int>(cv.size()) / cv_size;
  // The knot count must follow the order + cv_count - 2 rule, and the curve needs at least order
  // points.
  if (order < 2 || cv_count < order || static_cast<int>(knot.size()) != order + cv_count - 2)
    return false;
  int s = -1;
  // Takes the first non-empty span that holds t. At an interior knot value the earlier span wins,
  // because the test includes knot[i + 1].
  for (int i = order - 2; i <= cv_count - 2 && s < 0; ++i)
    if (knot[i] < knot[i + 1] && knot[i] <= t && t <= knot[i + 1]) s = i;
  if (s < 0) return false;
  // New point i blends old points i - 1 and i where the inserted knot falls among its knots.
  std::vector<double> fresh(static_cast<size_t>(cv_count + 1) * cv_size);
  for (int i = 0; i <= cv_count; ++i) {
    double* q = &fresh[static_cast<size_t>(i) * cv_size];
    // Points up to s - degree + 1 are kept, points from s + 2 shift up by one, and the points
    // between are blended.
    if (i <= s - degree + 1) {
      for (int c = 0; c < cv_size; ++c) q[c] = cv[static_cast<size_t>(i) * cv_size + c];
    } else if (i >= s + 2) {
      for (int c = 0; c < cv_size; ++c) q[c] = cv[static_cast<size_t>(i - 1) * cv_size + c];
    } else {
      const double k0 = knot[i - 1];
      // Within the blended range, i - 1 <= s and i + degree - 1 >= s + 1. Since knot[s] < knot[s +
      // 1], the denominator is positive.
      const double a = (t - k0) / (knot[i + degree - 1] - k0);
      for (int c = 0; c < cv_size; ++c)
        q[c] = (1.0 - a) * cv[static_cast<size_t>(i - 1) * cv_size + c] +
               a * cv[static_cast<size_t>(i) * cv_size + c];
    }
  }
  // Inserting right after knot[s] keeps the knots sorted. The swap replaces the points only after
  // all new ones are built.
  knot.insert(knot.begin() + s + 1, t);
  cv.swap(fresh);
  return true;
}

}  // namespace ON_Internal
