// Polylines.
#include "opennurbs_polyline.h"

// Needs two or more valid points, each further than tolerance from the one before; a NaN distance
// fails the comparison.
bool ON_Polyline::IsValid(double tolerance) const {
  const int count = Count();
  if (count < 2) return false;
  for (int i = 0; i < count; ++i)
    if (!m_a[i].IsValid()) return false;
  for (int i = 1; i < count; ++i)
    if (!(m_a[i].DistanceTo(m_a[i - 1]) > tolerance)) return false;
  return true;
}

// Fewer than four points are never closed, even when the first point equals the last.
bool ON_Polyline::IsClosed(double tolerance) const {
  const int count = Count();
  if (count < 4) return false;
  return m_a[0].DistanceTo(m_a[count - 1]) <= tolerance;
}

double ON_Polyline::Length() const {
  double length = 0.0;
  for (int i = 1; i < Count(); ++i) length += m_a[i].DistanceTo(m_a[i - 1]);
  return length;
}
