// Transformable geometry base.
#include "opennurbs_geometry.h"

#include <cmath>

// The base does nothing and reports success.
bool ON_Geometry::Transform(const ON_Xform&) { return true; }

bool ON_Geometry::Rotate(double rotation_angle, const ON_3dVector& rotation_axis,
                         const ON_3dPoint& rotation_center) {
  // An exact zero angle succeeds without calling Transform. Any other angle goes through the
  // sine/cosine overload.
  if (rotation_angle == 0.0) return true;
  return Rotate(std::sin(rotation_angle), std::cos(rotation_angle), rotation_axis,
                rotation_center);
}

bool ON_Geometry::Rotate(double sin_angle, double cos_angle, const ON_3dVector& rotation_axis,
                         const ON_3dPoint& rotation_center) {
  // Only the exact pair (0,1) is skipped. Near-identity pairs still build a matrix and call
  // Transform.
  if (sin_angle == 0.0 && cos_angle == 1.0) return true;
  ON_Xform rotation;
  rotation.Rotation(sin_angle, cos_angle, rotation_axis, rotation_center);
  return Transform(rotation);
}

bool ON_Geometry::Translate(const ON_3dVector& translation_vector) {
  // A zero vector succeeds before the validity test. An invalid vector fails without touching the
  // geometry.
  if (translation_vector.IsZero()) return true;
  if (!translation_vector.IsValid()) return false;
  return Transform(ON_Xform::TranslationTransformation(translation_vector));
}

bool ON_Geometry::GetBBox(double*, double*, bool) const { return false; }

ON_BoundingBox ON_Geometry::BoundingBox() const {
  ON_BoundingBox box;
  // GetBBox writes through m_min.x and m_max.x as three-double arrays. On failure the box is reset
  // to empty, whatever GetBBox left there.
  if (!GetBBox(&box.m_min.x, &box.m_max.x, false)) box.Destroy();
  return box;
}
