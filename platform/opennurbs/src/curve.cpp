// The curve base: evaluation helpers shared by every kind of curve.
#include "opennurbs_curve.h"

ON_3dPoint ON_Curve::PointAt(double t) const {
  ON_3dPoint point;
  if (!EvPoint(t, point)) return ON_3dPoint::UnsetPoint;
  return point;
}

ON_3dPoint ON_Curve::PointAtStart() const { return PointAt(Domain().Min()); }

ON_3dPoint ON_Curve::PointAtEnd() const { return PointAt(Domain().Max()); }

int ON_Curve::GetNurbForm(ON_NurbsCurve&, double, const ON_Interval*) const { return 0; }
