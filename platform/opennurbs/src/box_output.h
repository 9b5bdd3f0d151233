// Writing a box into the plain min/max coordinate arrays of ON_Geometry::GetBBox.
#pragma once

#include "opennurbs_bounding_box.h"

namespace ON_Internal {

// Writes the first `dimension` coordinates (at most 3) of `box` to boxmin/boxmax. With
// bGrowBox, a valid box already there is grown to include `box` instead.
inline bool WriteBox(const ON_BoundingBox& box, int dimension, double* boxmin, double* boxmax,
                     bool bGrowBox) {
  if (boxmin == nullptr || boxmax == nullptr || !box.IsValid()) return false;
  const int n = dimension < 3 ? dimension : 3;
  bool grow = bGrowBox;
  for (int i = 0; grow && i < n; ++i) grow = boxmin[i] <= boxmax[i];
  for (int i = 0; i < n; ++i) {
    if (grow) {
      if (box.m_min[i] < boxmin[i]) boxmin[i] = box.m_min[i];
      if (box.m_max[i] > boxmax[i]) boxmax[i] = box.m_max[i];
    } else {
      boxmin[i] = box.m_min[i];
      boxmax[i] = box.m_max[i];
    }
  }
  return true;
}

}  // namespace ON_Internal
