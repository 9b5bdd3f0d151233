// The simulator's own B-spline evaluator (de Boor), on knot vectors in openNURBS form
// (order + count - 2 knots). Non-rational, three-dimensional.
#pragma once

#include <utility>
#include <vector>

#include "hostsim/simulator.h"

namespace hostsim {
namespace detail {

// [knots[order - 2], knots[count - 1]].
std::pair<double, double> SplineDomain(int order, int count, const std::vector<double>& knots);
// The point of the curve at t (t outside the domain is taken at the nearer end).
Point3 CurvePoint(int order, const std::vector<double>& knots, const std::vector<Point3>& points, double t);
Point3 CurvePoint(const RecordedCurve& curve, double t);
// The point of a NURBS surface record at (u, v).
Point3 SurfacePoint(const RecordedSurface& surface, double u, double v);
// start, the distinct knots strictly between start and end, end: where the pieces of a
// spline over [start, end] meet.
std::vector<double> SpanBreaks(const std::vector<double>& knots, double start, double end);

}  // namespace detail
}  // namespace hostsim
