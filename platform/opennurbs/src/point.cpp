// Points and vectors.
#include "opennurbs_point.h"

#include <cmath>

const ON_3dPoint ON_3dPoint::Origin(0.0, 0.0, 0.0);
// IsValid rejects this point, since its coordinates are the unset marker.
const ON_3dPoint ON_3dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_3dVector ON_3dVector::ZeroVector(0.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::XAxis(1.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::YAxis(0.0, 1.0, 0.0);
const ON_3dVector ON_3dVector::ZAxis(0.0, 0.0, 1.0);

namespace {

// Finite and not the unset marker; infinity and NaN both fail.
bool IsValidCoordinate(double v) { return std::isfinite(v) && v != ON_UNSET_VALUE; }

}  // namespace

bool ON_3dPoint::IsValid() const {
  return IsValidCoordinate(x) && IsValidCoordinate(y) && IsValidCoordinate(z);
}

double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const { return (p - *this).Length(); }

double ON_3dVector::Length() const {
  double a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
  if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return std::nan("");
  // Largest magnitude first, so the squares below cannot overflow.
  if (b > a) { const double t = a; a = b; b = t; }
  if (c > a) { const double t = a; a = c; c = t; }
  if (a == 0.0) return 0.0;
  // An infinite component would make b / a or c / a NaN below, so its length is returned as
  // infinity here.
  if (std::isinf(a)) return a;
  // After the division b and c lie in [0, 1]: (3, 4, 0) gives a = 4, b = 0.75, c = 0 and 4 *
  // sqrt(1.5625) = 5.
  b /= a;
  c /= a;
  return a * std::sqrt(1.0 + b * b + c * c);
}

// Zero, NaN and infinite lengths fail; lengths above DBL_MIN are divided out directly.
bool ON_3dVector::Unitize() {
  double d = Length();
  if (std::isfinite(d) && d > DBL_MIN) {
    x /= d; y /= d; z /= d;
    return true;
  }
  if (std::isfinite(d) && d > 0.0) {
    // Denormal length: bring the vector into the normal range first.
    const double scale = std::ldexp(1.0, 1023);
    ON_3dVector t(x * scale, y * scale, z * scale);
    d = t.Length();
    if (std::isfinite(d) && d > DBL_MIN) {
      x = t.x / d; y = t.y / d; z = t.z / d;
      return true;
    }
  }
  // On failure the vector is zero rather than left as it was, which callers such as
  // ON_Plane::CreateFromNormal rely on.
  x = y = z = 0.0;
  return false;
}

ON_3dVector ON_3dVector::UnitVector() const {
  ON_3dVector u(*this);
  u.Unitize();
  return u;
}

// Within ON_SQRT_EPSILON of 1; NaN or infinite lengths are never unit.
bool ON_3dVector::IsUnitVector() const {
  const double d = Length();
  return std::isfinite(d) && std::fabs(d - 1.0) <= ON_SQRT_EPSILON;
}

bool ON_3dVector::IsValid() const {
  return IsValidCoordinate(x) && IsValidCoordinate(y) && IsValidCoordinate(z);
}

// Unitized in double and cast back, so a failure leaves the float vector zero too.
bool ON_3fVector::Unitize() {
  ON_3dVector v(*this);
  const bool ok = v.Unitize();
  x = static_cast<float>(v.x);
  y = static_cast<float>(v.y);
  z = static_cast<float>(v.z);
  return ok;
}

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a * b; }

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b) {
  return ON_3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
