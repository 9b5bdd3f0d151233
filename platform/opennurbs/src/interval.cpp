// Parameter intervals.
#include "opennurbs_interval.h"

#include <cmath>

namespace {

// Rejects the unset marker, NaN and both infinities.
bool IsSetValue(double t) { return t != ON_UNSET_VALUE && std::isfinite(t); }

}  // namespace

const ON_Interval ON_Interval::EmptyInterval;

// Both ends unset: this is EmptyInterval, which IsValid rejects and IsEmptyInterval detects.
ON_Interval::ON_Interval() : m_t{ON_UNSET_VALUE, ON_UNSET_VALUE} {}

ON_Interval::ON_Interval(double t0, double t1) : m_t{t0, t1} {}

bool ON_Interval::operator==(const ON_Interval& other) const {
  return m_t[0] == other.m_t[0] && m_t[1] == other.m_t[1];
}

void ON_Interval::Set(double t0, double t1) {
  m_t[0] = t0;
  m_t[1] = t1;
}

// Min and Max sort the ends, so (5,2) gives Min 2 and Max 5, while Length stays signed at -3.
double ON_Interval::Min() const { return m_t[0] <= m_t[1] ? m_t[0] : m_t[1]; }

double ON_Interval::Max() const { return m_t[0] <= m_t[1] ? m_t[1] : m_t[0]; }

double ON_Interval::Mid() const { return 0.5 * (m_t[0] + m_t[1]); }

double ON_Interval::Length() const { return m_t[1] - m_t[0]; }

bool ON_Interval::IsValid() const { return IsSetValue(m_t[0]) && IsSetValue(m_t[1]); }

bool ON_Interval::IsIncreasing() const { return IsValid() && m_t[0] < m_t[1]; }

bool ON_Interval::IsDecreasing() const { return IsValid() && m_t[0] > m_t[1]; }

bool ON_Interval::IsEmptyInterval() const {
  return m_t[0] == ON_UNSET_VALUE && m_t[1] == ON_UNSET_VALUE;
}

// A linear blend of the ends: on (2,6), 0.25 gives 0.75*2 + 0.25*6 = 3. Values outside [0,1]
// extrapolate.
double ON_Interval::ParameterAt(double normalized_parameter) const {
  if (!IsValid() || !IsSetValue(normalized_parameter)) return ON_UNSET_VALUE;
  return (1.0 - normalized_parameter) * m_t[0] + normalized_parameter * m_t[1];
}

double ON_Interval::NormalizedParameterAt(double interval_parameter) const {
  // The inverse of ParameterAt: on (2,6), 3 gives 0.25. A zero-length interval is refused because
  // it would divide by zero.
  if (!IsValid() || !IsSetValue(interval_parameter) || m_t[0] == m_t[1]) return ON_UNSET_VALUE;
  return (interval_parameter - m_t[0]) / (m_t[1] - m_t[0]);
}

// Using Min and Max makes decreasing intervals work too. Both endpoints count as included.
bool ON_Interval::Includes(double t) const {
  return IsValid() && IsSetValue(t) && Min() <= t && t <= Max();
}
