// An ordered list of points joined by straight segments (a point array with extras).
#pragma once

#include "opennurbs_pointarray.h"

class ON_Polyline : public ON_3dPointArray {
public:
  ON_Polyline() = default;
  explicit ON_Polyline(int capacity) : ON_3dPointArray(capacity) {}
  ON_Polyline(const ON_3dPointArray& points) : ON_3dPointArray(points) {}

  int PointCount() const { return Count(); }
  int SegmentCount() const { return Count() > 1 ? Count() - 1 : 0; }
  // At least two points and no two consecutive points closer than the tolerance.
  bool IsValid(double tolerance = 0.0) const;
  // At least four points and the last equals the first (within the tolerance).
  bool IsClosed(double tolerance = 0.0) const;
  double Length() const;
};
