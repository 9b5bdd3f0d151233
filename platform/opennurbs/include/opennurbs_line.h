// Straight line segment from `from` to `to`.
#pragma once

#include "opennurbs_bounding_box.h"
#include "opennurbs_point.h"
#include "opennurbs_xform.h"

class ON_Line {
public:
  ON_Line();  // both points at the origin
  ON_Line(const ON_3dPoint& start, const ON_3dPoint& end);

  ON_3dPoint& operator[](int i) { return i ? to : from; }
  const ON_3dPoint& operator[](int i) const { return i ? to : from; }

  bool Create(const ON_3dPoint& start, const ON_3dPoint& end);
  // from != to and both valid.
  bool IsValid() const;
  double Length() const;
  ON_3dVector Direction() const;  // to - from
  ON_3dVector Tangent() const;    // unit direction, zero when degenerate
  // (1 - t) * from + t * to.
  ON_3dPoint PointAt(double t) const;
  ON_BoundingBox BoundingBox() const;
  bool Transform(const ON_Xform& xform);
  void Reverse();  // swaps from and to

  ON_3dPoint from;
  ON_3dPoint to;
};
