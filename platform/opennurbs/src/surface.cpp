// Parametric surfaces: the parts common to every kind.
#include "opennurbs_surface.h"

ON_3dPoint ON_Surface::PointAt(double u, double v) const {
  ON_3dPoint point;
  return EvPoint(u, v, point) ? point : ON_3dPoint::UnsetPoint;
}

ON_Curve* ON_Surface::IsoCurve(int, double) const { return nullptr; }

int ON_Surface::GetNurbForm(ON_NurbsSurface&, double) const { return 0; }
