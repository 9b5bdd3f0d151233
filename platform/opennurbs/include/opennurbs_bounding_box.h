// Axis-aligned bounding box.
#pragma once

#include "opennurbs_point.h"

class ON_BoundingBox {
public:
  // The empty box: min (1, 0, 0), max (-1, 0, 0), so it is not valid.
  ON_BoundingBox();
  ON_BoundingBox(const ON_3dPoint& min_pt, const ON_3dPoint& max_pt);

  static const ON_BoundingBox EmptyBoundingBox;

  // m_min <= m_max in every coordinate, all finite.
  bool IsValid() const;
  void Destroy();  // back to the empty box
  bool Set(const ON_3dPoint& point, int bGrowBox = false);
  void Union(const ON_BoundingBox& other);
  const ON_3dPoint& Min() const { return m_min; }
  const ON_3dPoint& Max() const { return m_max; }
  ON_3dPoint Center() const;
  ON_3dVector Diagonal() const;

  ON_3dPoint m_min;
  ON_3dPoint m_max;
};
