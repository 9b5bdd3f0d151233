// The simulator's own B-spline evaluator: de Boor's algorithm on the full knot vector
// (the openNURBS form with its first and last knot repeated once more).
#include "nurbs_eval.h"

#include <algorithm>

namespace hostsim {
namespace detail {

std::pair<double, double> SplineDomain(int order, int count, const std::vector<double>& knots)
{
    return {knots[static_cast<size_t>(order - 2)], knots[static_cast<size_t>(count - 1)]};
}

Point3 CurvePoint(int order, const std::vector<double>& knots, const std::vector<Point3>& points, double t)
{
    const int degree = order - 1;
    const int count = static_cast<int>(points.size());
    // Full vector U: U[i + 1] = knots[i], U[0] = knots[0], U[last] = knots[last].
    auto U = [&](int i) {
        const int last = static_cast<int>(knots.size()) - 1;
        return knots[static_cast<size_t>(std::clamp(i - 1, 0, last))];
    };
    const double start = U(degree), end = U(count);
    t = std::clamp(t, start, end);
    // The span k with U[k] <= t < U[k + 1], degree <= k < count; the last non-empty one at the end.
    int k = degree;
    while (k + 1 < count && U(k + 1) <= t) ++k;
    while (k > degree && U(k) == U(k + 1)) --k;
    std::vector<Point3> d(static_cast<size_t>(degree + 1));
    for (int j = 0; j <= degree; ++j) d[static_cast<size_t>(j)] = points[static_cast<size_t>(j + k - degree)];
    for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j) {
            const int i = j + k - degree;
            const double span = U(i + degree + 1 - r) - U(i);
            const double alpha = span > 0 ? (t - U(i)) / span : 0.0;
            for (int c = 0; c < 3; ++c)
                d[static_cast<size_t>(j)][c] =
                    (1 - alpha) * d[static_cast<size_t>(j - 1)][c] + alpha * d[static_cast<size_t>(j)][c];
        }
    return d[static_cast<size_t>(degree)];
}

Point3 CurvePoint(const RecordedCurve& curve, double t) { return CurvePoint(curve.order, curve.knots, curve.points, t); }

Point3 SurfacePoint(const RecordedSurface& surface, double u, double v)
{
    // Each U row of control points along V, then the curve in U through the results.
    std::vector<Point3> column(static_cast<size_t>(surface.uCount));
    for (int i = 0; i < surface.uCount; ++i)
        column[static_cast<size_t>(i)] =
            CurvePoint(surface.vOrder, surface.vKnots, surface.points[static_cast<size_t>(i)], v);
    return CurvePoint(surface.uOrder, surface.uKnots, column, u);
}

std::vector<double> SpanBreaks(const std::vector<double>& knots, double start, double end)
{
    std::vector<double> breaks{start};
    for (double knot : knots)
        if (knot > breaks.back() && knot < end) breaks.push_back(knot);
    breaks.push_back(end);
    return breaks;
}

}  // namespace detail
}  // namespace hostsim
