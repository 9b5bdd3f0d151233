// A parameter interval [m_t[0], m_t[1]]; the ends may stand in either order.
#pragma once

#include "opennurbs_defines.h"

class ON_Interval {
public:
  // Both ends ON_UNSET_VALUE: the empty interval.
  ON_Interval();
  ON_Interval(double t0, double t1);

  static const ON_Interval EmptyInterval;

  double& operator[](int i) { return m_t[i ? 1 : 0]; }
  double operator[](int i) const { return m_t[i ? 1 : 0]; }
  bool operator==(const ON_Interval& other) const;
  bool operator!=(const ON_Interval& other) const { return !(*this == other); }

  void Set(double t0, double t1);
  double Min() const;  // the smaller end
  double Max() const;  // the larger end
  double Mid() const;
  double Length() const;  // m_t[1] - m_t[0] (negative when decreasing)

  // Both ends set (not ON_UNSET_VALUE) and finite.
  bool IsValid() const;
  bool IsIncreasing() const;  // m_t[0] < m_t[1], both valid
  bool IsDecreasing() const;
  bool IsEmptyInterval() const;  // both ends ON_UNSET_VALUE

  // (1 - s) * m_t[0] + s * m_t[1], and its inverse.
  double ParameterAt(double normalized_parameter) const;
  double NormalizedParameterAt(double interval_parameter) const;
  bool Includes(double t) const;  // Min() <= t <= Max()

  double m_t[2];
};
