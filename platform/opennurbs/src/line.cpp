// Straight line segments.
#include "opennurbs_line.h"

ON_Line::ON_Line() : from(ON_3dPoint::Origin), to(ON_3dPoint::Origin) {}

ON_Line::ON_Line(const ON_3dPoint& start, const ON_3dPoint& end) : from(start), to(end) {}

bool ON_Line::Create(const ON_3dPoint& start, const ON_3dPoint& end) {
  from = start;
  to = end;
  return IsValid();
}

// A line with equal endpoints is degenerate and invalid.
bool ON_Line::IsValid() const { return from != to && from.IsValid() && to.IsValid(); }

double ON_Line::Length() const { return Direction().Length(); }

ON_3dVector ON_Line::Direction() const { return to - from; }

ON_3dVector ON_Line::Tangent() const { return Direction().UnitVector(); }

// t = 0 gives from, t = 1 gives to and 0.5 gives the midpoint. t is not clamped, so values outside
// [0,1] extrapolate.
ON_3dPoint ON_Line::PointAt(double t) const {
  const double s = 1.0 - t;
  return ON_3dPoint(s * from.x + t * to.x, s * from.y + t * to.y, s * from.z + t * to.z);
}

ON_BoundingBox ON_Line::BoundingBox() const {
  ON_BoundingBox box;
  // Set with false starts the default empty box at from; the next call grows it to take in to.
  box.Set(from, false);
  box.Set(to, true);
  return box;
}

// Reports success for any matrix; both points go through the homogeneous point transform.
bool ON_Line::Transform(const ON_Xform& xform) {
  from = xform * from;
  to = xform * to;
  return true;
}

// The temporary is needed because from is overwritten before to takes its old value.
void ON_Line::Reverse() {
  const ON_3dPoint p = from;
  from = to;
  to = p;
}
