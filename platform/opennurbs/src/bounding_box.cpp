// Axis-aligned bounding box.
#include "opennurbs_bounding_box.h"

#include <cmath>

const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox;

// min.x = 1 > max.x = -1, so IsValid fails. This is the empty state that Destroy restores and that
// Set and Union treat as nothing to grow.
ON_BoundingBox::ON_BoundingBox() : m_min(1.0, 0.0, 0.0), m_max(-1.0, 0.0, 0.0) {}

ON_BoundingBox::ON_BoundingBox(const ON_3dPoint& min_pt, const ON_3dPoint& max_pt)
    : m_min(min_pt), m_max(max_pt) {}

bool ON_BoundingBox::IsValid() const {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(m_min[i]) || !std::isfinite(m_max[i])) return false;
    if (m_min[i] == ON_UNSET_VALUE || m_max[i] == ON_UNSET_VALUE) return false;
    if (m_min[i] > m_max[i]) return false;
  }
  return true;
}

void ON_BoundingBox::Destroy() { *this = ON_BoundingBox(); }

// Only a valid box is grown, one axis at a time. An empty box, or a false bGrowBox, collapses the
// box to the point. The result is false when the point has a NaN or unset coordinate.
bool ON_BoundingBox::Set(const ON_3dPoint& point, int bGrowBox) {
  if (bGrowBox && IsValid()) {
    for (int i = 0; i < 3; ++i) {
      if (point[i] < m_min[i]) m_min[i] = point[i];
      if (point[i] > m_max[i]) m_max[i] = point[i];
    }
  } else {
    m_min = point;
    m_max = point;
  }
  return IsValid();
}

// Because the box is axis-aligned, growing by other's two corners covers all of other.
void ON_BoundingBox::Union(const ON_BoundingBox& other) {
  if (!other.IsValid()) return;
  if (!IsValid()) {
    *this = other;
    return;
  }
  Set(other.m_min, true);
  Set(other.m_max, true);
}

// There is no validity check; the empty box gives the centre (0,0,0).
ON_3dPoint ON_BoundingBox::Center() const { return (m_min + m_max) * 0.5; }

ON_3dVector ON_BoundingBox::Diagonal() const { return m_max - m_min; }
