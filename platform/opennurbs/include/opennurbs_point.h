// Points and vectors in single and double precision.
#pragma once

#include "opennurbs_defines.h"

// Declared ahead so that ON_3dPoint can take, add and return vectors before ON_3dVector is
// defined; the bodies that need its members are defined inline after all the classes.
class ON_3dVector;

// 2-D single precision point (texture coordinates).
class ON_2fPoint {
public:
  float x, y;

  constexpr ON_2fPoint() : x(0.0f), y(0.0f) {}
  constexpr ON_2fPoint(float xx, float yy) : x(xx), y(yy) {}

  // Reads the coordinates as an array starting at &x, so index 0 is x and 1 is y; i must be 0 or
  // 1.
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  // Exact float comparison with no tolerance.
  bool operator==(const ON_2fPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const ON_2fPoint& p) const { return !(*this == p); }
};

// Declared ahead for ON_3dPoint's explicit converting constructor, whose body follows once
// ON_3fPoint is complete.
class ON_3fPoint;

// 3-D double precision point.
class ON_3dPoint {
public:
  double x, y, z;

  constexpr ON_3dPoint() : x(0.0), y(0.0), z(0.0) {}
  constexpr ON_3dPoint(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
  // Explicit, so a float point never turns into a double one without a written conversion; every
  // float value is exact in double.
  explicit ON_3dPoint(const ON_3fPoint& p);
  explicit ON_3dPoint(const ON_3dVector& v);

  static const ON_3dPoint Origin;
  // The value ON_Curve::PointAt returns when evaluation fails.
  static const ON_3dPoint UnsetPoint;

  // Index 0, 1 or 2 gives x, y or z; no other index is allowed.
  double& operator[](int i) { return (&x)[i]; }
  double operator[](int i) const { return (&x)[i]; }

  ON_3dPoint& operator+=(const ON_3dVector& v);
  ON_3dPoint& operator-=(const ON_3dVector& v);
  ON_3dPoint& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  // Multiplies by the reciprocal, so the result can differ in the last bit from dividing each
  // coordinate; s == 0 gives infinite or NaN coordinates.
  ON_3dPoint& operator/=(double s) { return *this *= (1.0 / s); }

  ON_3dPoint operator+(const ON_3dVector& v) const;
  // Point plus point makes affine combinations such as (1 - t) * a + t * b possible, using the
  // scalar-first operators defined below.
  ON_3dPoint operator+(const ON_3dPoint& p) const { return ON_3dPoint(x + p.x, y + p.y, z + p.z); }
  ON_3dPoint operator-(const ON_3dVector& v) const;
  ON_3dVector operator-(const ON_3dPoint& p) const;
  ON_3dPoint operator*(double s) const { return ON_3dPoint(x * s, y * s, z * s); }
  ON_3dPoint operator/(double s) const { return *this * (1.0 / s); }

  // Exact comparison: points that differ only by rounding are unequal.
  bool operator==(const ON_3dPoint& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const ON_3dPoint& p) const { return !(*this == p); }

  // Every coordinate is a finite number other than ON_UNSET_VALUE.
  bool IsValid() const;
  double DistanceTo(const ON_3dPoint& p) const;
};

// 3-D single precision point.
class ON_3fPoint {
public:
  float x, y, z;

  constexpr ON_3fPoint() : x(0.0f), y(0.0f), z(0.0f) {}
  constexpr ON_3fPoint(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
  // Each coordinate is rounded to the nearest float.
  explicit ON_3fPoint(const ON_3dPoint& p)
      : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)) {}

  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }

  bool operator==(const ON_3fPoint& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const ON_3fPoint& p) const { return !(*this == p); }
};

// 3-D double precision vector (directions: translations do not apply).
class ON_3dVector {
public:
  double x, y, z;

  constexpr ON_3dVector() : x(0.0), y(0.0), z(0.0) {}
  constexpr ON_3dVector(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
  // Point and vector convert only explicitly, keeping the two roles apart in overload resolution.
  explicit ON_3dVector(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z) {}
  explicit ON_3dVector(const class ON_3fVector& v);

  static const ON_3dVector ZeroVector;
  static const ON_3dVector XAxis;
  static const ON_3dVector YAxis;
  static const ON_3dVector ZAxis;

  double& operator[](int i) { return (&x)[i]; }
  double operator[](int i) const { return (&x)[i]; }

  ON_3dVector operator-() const { return ON_3dVector(-x, -y, -z); }
  ON_3dVector operator+(const ON_3dVector& v) const { return ON_3dVector(x + v.x, y + v.y, z + v.z); }
  ON_3dVector operator-(const ON_3dVector& v) const { return ON_3dVector(x - v.x, y - v.y, z - v.z); }
  ON_3dVector operator*(double s) const { return ON_3dVector(x * s, y * s, z * s); }
  ON_3dVector operator/(double s) const { return *this * (1.0 / s); }
  // Vector times vector is the dot product: (1,2,3) * (4,5,6) = 4 + 10 + 18 = 32.
  double operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }
  ON_3dVector& operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  ON_3dVector& operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  ON_3dVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }

  bool operator==(const ON_3dVector& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const ON_3dVector& v) const { return !(*this == v); }

  // Sums the squares directly, so coordinates above about 1e154 overflow to infinity here even
  // where Length does not.
  double LengthSquared() const { return x * x + y * y + z * z; }
  // Overflow-safe Euclidean length.
  double Length() const;
  // Divides by the length. A zero, NaN or non-finite length sets (0,0,0) and returns false.
  bool Unitize();
  ON_3dVector UnitVector() const;
  // Exact test: a vector of length 1e-300 is not zero.
  bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
  bool IsUnitVector() const;
  bool IsValid() const;
};

// 3-D single precision vector (vertex and face normals).
class ON_3fVector {
public:
  float x, y, z;

  constexpr ON_3fVector() : x(0.0f), y(0.0f), z(0.0f) {}
  constexpr ON_3fVector(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
  explicit ON_3fVector(const ON_3dVector& v)
      : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}

  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }

  bool operator==(const ON_3fVector& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const ON_3fVector& v) const { return !(*this == v); }

  // Each float is widened to double before squaring, so 1e20f gives 1e40, a value beyond the float
  // range that double holds.
  double LengthSquared() const {
    return static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
  }
  // Converts to double and uses ON_3dVector's overflow-safe length.
  double Length() const { return ON_3dVector(*this).Length(); }
  bool Unitize();
};

// Homogeneous 4-D point (x, y, z, w): rational control points.
class ON_4dPoint {
public:
  double x, y, z, w;

  // The default has w = 0, unlike the conversion from ON_3dPoint below, which sets w = 1.
  constexpr ON_4dPoint() : x(0.0), y(0.0), z(0.0), w(0.0) {}
  constexpr ON_4dPoint(double xx, double yy, double zz, double ww) : x(xx), y(yy), z(zz), w(ww) {}
  // (p.x, p.y, p.z, 1).
  explicit ON_4dPoint(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z), w(1.0) {}

  double& operator[](int i) { return (&x)[i]; }
  double operator[](int i) const { return (&x)[i]; }
  // Compares the homogeneous coordinates, so (2,2,2,2) and (1,1,1,1) differ although both divide
  // to the Euclidean point (1,1,1).
  bool operator==(const ON_4dPoint& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
  bool operator!=(const ON_4dPoint& p) const { return !(*this == p); }
};

// Defined here, after every class, because each body needs the complete type of the class it
// converts from.
inline ON_3dVector::ON_3dVector(const ON_3fVector& v) : x(v.x), y(v.y), z(v.z) {}
inline ON_3dPoint::ON_3dPoint(const ON_3fPoint& p) : x(p.x), y(p.y), z(p.z) {}
inline ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}
// Translates the point by the vector; the vector's direction and length are added to each
// coordinate.
inline ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
inline ON_3dPoint& ON_3dPoint::operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
inline ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return ON_3dPoint(x + v.x, y + v.y, z + v.z); }
inline ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return ON_3dPoint(x - v.x, y - v.y, z - v.z); }
// The difference of two points is the vector from p to this point.
inline ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return ON_3dVector(x - p.x, y - p.y, z - p.z); }
// Scalar-first forms so that expressions such as t * v and t * p compile as well as v * t and p *
// t.
inline ON_3dVector operator*(double s, const ON_3dVector& v) { return v * s; }
inline ON_3dPoint operator*(double s, const ON_3dPoint& p) { return p * s; }

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b);
ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b);
