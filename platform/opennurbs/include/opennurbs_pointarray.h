// Arrays of points and vectors.
#pragma once

#include "opennurbs_array.h"
#include "opennurbs_point.h"

class ON_3dPointArray : public ON_SimpleArray<ON_3dPoint> {
public:
  ON_3dPointArray() = default;
  // A negative capacity is clamped, so the base constructor gets 0 instead; for example,
  // ON_3dPointArray(-5) starts with no elements.
  explicit ON_3dPointArray(int capacity) : ON_SimpleArray<ON_3dPoint>(capacity > 0 ? capacity : 0) {}
  // This constructor is not explicit, so a plain ON_SimpleArray<ON_3dPoint> converts implicitly
  // wherever an ON_3dPointArray is expected.
  ON_3dPointArray(const ON_SimpleArray<ON_3dPoint>& a) : ON_SimpleArray<ON_3dPoint>(a) {}
  // Widens each point to double.
  explicit ON_3dPointArray(const ON_SimpleArray<ON_3fPoint>& a);
  // Assigns through the base operator and returns the derived type, so chained assignments keep
  // ON_3dPointArray.
  ON_3dPointArray& operator=(const ON_SimpleArray<ON_3dPoint>& a) {
    ON_SimpleArray<ON_3dPoint>::operator=(a);
    return *this;
  }
};

class ON_3fPointArray : public ON_SimpleArray<ON_3fPoint> {
public:
  ON_3fPointArray() = default;
  // Clamps a negative capacity to 0, the same way as the other array types in this file.
  explicit ON_3fPointArray(int capacity) : ON_SimpleArray<ON_3fPoint>(capacity > 0 ? capacity : 0) {}
  ON_3fPointArray(const ON_SimpleArray<ON_3fPoint>& a) : ON_SimpleArray<ON_3fPoint>(a) {}
  ON_3fPointArray& operator=(const ON_SimpleArray<ON_3fPoint>& a) {
    ON_SimpleArray<ON_3fPoint>::operator=(a);
    return *this;
  }
};

class ON_3fVectorArray : public ON_SimpleArray<ON_3fVector> {
public:
  ON_3fVectorArray() = default;
  explicit ON_3fVectorArray(int capacity) : ON_SimpleArray<ON_3fVector>(capacity > 0 ? capacity : 0) {}
  ON_3fVectorArray(const ON_SimpleArray<ON_3fVector>& a) : ON_SimpleArray<ON_3fVector>(a) {}
  ON_3fVectorArray& operator=(const ON_SimpleArray<ON_3fVector>& a) {
    ON_SimpleArray<ON_3fVector>::operator=(a);
    return *this;
  }
};

class ON_2fPointArray : public ON_SimpleArray<ON_2fPoint> {
public:
  ON_2fPointArray() = default;
  explicit ON_2fPointArray(int capacity) : ON_SimpleArray<ON_2fPoint>(capacity > 0 ? capacity : 0) {}
  ON_2fPointArray(const ON_SimpleArray<ON_2fPoint>& a) : ON_SimpleArray<ON_2fPoint>(a) {}
  ON_2fPointArray& operator=(const ON_SimpleArray<ON_2fPoint>& a) {
    ON_SimpleArray<ON_2fPoint>::operator=(a);
    return *this;
  }
};

// Reserves the whole count first, so the appends do not grow the array step by step. Each float
// point is widened by ON_3dPoint's constructor. An empty source gives an empty array.
inline ON_3dPointArray::ON_3dPointArray(const ON_SimpleArray<ON_3fPoint>& a) {
  Reserve(static_cast<size_t>(a.Count()));
  for (int i = 0; i < a.Count(); ++i) Append(ON_3dPoint(a[i]));
}
