// Base class of transformable geometry.
#pragma once

#include "opennurbs_bounding_box.h"
#include "opennurbs_point.h"
#include "opennurbs_xform.h"

class ON_Geometry {
public:
  ON_Geometry() = default;
  ON_Geometry(const ON_Geometry&) = default;
  ON_Geometry& operator=(const ON_Geometry&) = default;
  virtual ~ON_Geometry() = default;

  virtual bool IsValid(ON_TextLog* text_log = nullptr) const = 0;

  // The base transform changes nothing and reports success.
  virtual bool Transform(const ON_Xform& xform);

  // Sets (or, with bGrowBox and a valid box given, grows) the axis-aligned box of the object.
  // The base class has no box and returns false.
  virtual bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const;
  // GetBBox into a box; the empty (invalid) box when GetBBox fails.
  ON_BoundingBox BoundingBox() const;

  // Rotation about an axis through a centre (right-hand rule). Angle 0 returns true at once
  // without touching the object; otherwise the result is Transform's.
  bool Rotate(double rotation_angle, const ON_3dVector& rotation_axis,
              const ON_3dPoint& rotation_center);
  // Same from sine and cosine; (0,1) returns true at once.
  bool Rotate(double sin_angle, double cos_angle, const ON_3dVector& rotation_axis,
              const ON_3dPoint& rotation_center);
  // A zero vector returns true at once, an invalid one false.
  bool Translate(const ON_3dVector& translation_vector);
};
