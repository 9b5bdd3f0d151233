// The faces of a body built from a temporary body. Planes bounded by a range span the
// rectangle of the range in the plane's frame; NURBS surfaces bounded by a range are
// sampled on a grid of parameters; a trimmed surface is the flat region inside its loop
// (the loop's curves sampled and chained into a polygon, then cut into triangles by ear
// clipping); a polygon is cut the same way, keeping its point order.
#include "built_body.h"

#include <algorithm>
#include <cmath>

#include "nurbs_eval.h"

namespace hostsim {
namespace detail {
namespace {

Point3 Minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 Cross(const Point3& a, const Point3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Point3& a) { return std::sqrt(Dot(a, a)); }
Point3 Scaled(const Point3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
Point3 Unit(const Point3& a) { return Scaled(a, 1 / Length(a)); }
double Distance(const Point3& a, const Point3& b) { return Length(Minus(a, b)); }

// A unit vector perpendicular to the unit vector n, as openNURBS picks a plane's x axis:
// from the largest and second largest components of n.
Point3 PerpendicularTo(const Point3& n)
{
    const double x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
    int i, j;
    if (y > x) {
        if (z > y) i = 2, j = 1;
        else if (z >= x) i = 1, j = 2;
        else i = 1, j = 0;
    } else {
        if (z > x) i = 2, j = 0;
        else if (z > y) i = 0, j = 2;
        else i = 0, j = 1;
    }
    Point3 out{0, 0, 0};
    out[i] = -n[j];
    out[j] = n[i];
    return Unit(out);
}

// x and y axes of the plane with the unit normal n (x cross y = n).
std::pair<Point3, Point3> FrameOf(const Point3& n)
{
    const Point3 x = PerpendicularTo(n);
    return {x, Unit(Cross(n, x))};
}

// Newell's normal of a closed polygon: its direction follows the winding, its length is
// twice the area.
Point3 NewellNormal(const std::vector<Point3>& polygon)
{
    Point3 sum{0, 0, 0};
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point3& a = polygon[i];
        const Point3& b = polygon[(i + 1) % polygon.size()];
        sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
        sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
        sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return sum;
}

// A length that stands for "the same point" near the points given.
double ToleranceOf(const std::vector<Point3>& points)
{
    Point3 low = points.front(), high = points.front();
    for (const auto& p : points)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    return 1e-6 * Distance(low, high);
}

void AddTriangle(Face& face, const Point3& a, const Point3& b, const Point3& c)
{
    for (const Point3* p : {&a, &b, &c})
        for (int k = 0; k < 3; ++k) face.triangles.push_back(static_cast<float>((*p)[k]));
}

// Cuts a simple polygon into triangles by ear clipping in the plane normal to n; each
// triangle keeps the polygon's point order.
void EarClip(const std::vector<Point3>& polygon, const Point3& n, Face& face)
{
    if (polygon.size() < 3) return;
    const auto [xAxis, yAxis] = FrameOf(Unit(n));
    struct P2 {
        double x, y;
    };
    std::vector<P2> flat;
    for (const auto& p : polygon) flat.push_back({Dot(p, xAxis), Dot(p, yAxis)});
    double area = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
        const P2 &a = flat[i], &b = flat[(i + 1) % flat.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const double sense = area < 0 ? -1.0 : 1.0;
    auto turn = [&](const P2& a, const P2& b, const P2& c) {
        return sense * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    };
    std::vector<size_t> left(polygon.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = i;
    while (left.size() > 3) {
        const size_t m = left.size();
        size_t ear = m;  // none found yet
        for (size_t step = 0; step < m && ear == m; ++step) {
            const size_t k = (step + 1) % m;  // from the second point on: a quadrilateral gives 0 1 2, 0 2 3
            const P2 &a = flat[left[(k + m - 1) % m]], &b = flat[left[k]], &c = flat[left[(k + 1) % m]];
            if (turn(a, b, c) <= 0) continue;
            bool empty = true;
            for (size_t o = 0; o < m && empty; ++o) {
                if (o == k || o == (k + m - 1) % m || o == (k + 1) % m) continue;
                const P2& p = flat[left[o]];
                empty = !(turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0);
            }
            if (empty) ear = k;
        }
        if (ear == m) ear = 1;  // nothing but degenerate corners left: cut one anyway
        AddTriangle(face, polygon[left[(ear + m - 1) % m]], polygon[left[ear]], polygon[left[(ear + 1) % m]]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    AddTriangle(face, polygon[left[0]], polygon[left[1]], polygon[left[2]]);
}

// Pieces per knot span of a surface direction or a curved curve at the quality.
int PiecesPerSpan(int order, long quality) { return (order - 1) * (1 + static_cast<int>(quality / 10)); }

std::vector<double> Parameters(const std::vector<double>& knots, double start, double end, int pieces)
{
    std::vector<double> breaks = SpanBreaks(knots, start, end);
    std::vector<double> out;
    for (size_t b = 0; b + 1 < breaks.size(); ++b)
        for (int s = 0; s < pieces; ++s) out.push_back(breaks[b] + (breaks[b + 1] - breaks[b]) * s / pieces);
    out.push_back(end);
    return out;
}

Face RangeFace(const RecordedSurface& surface, long quality)
{
    Face face;
    const auto& r = *surface.range;
    if (surface.type == RecordedSurface::Type::Plane) {
        const auto [x, y] = FrameOf(Unit(surface.normal));
        auto at = [&](double u, double v) {
            Point3 p = surface.rootPoint;
            for (int c = 0; c < 3; ++c) p[c] += u * x[c] + v * y[c];
            return p;
        };
        AddTriangle(face, at(r[0], r[2]), at(r[1], r[2]), at(r[1], r[3]));
        AddTriangle(face, at(r[0], r[2]), at(r[1], r[3]), at(r[0], r[3]));
        return face;
    }
    const auto us = Parameters(surface.uKnots, r[0], r[1], PiecesPerSpan(surface.uOrder, quality));
    const auto vs = Parameters(surface.vKnots, r[2], r[3], PiecesPerSpan(surface.vOrder, quality));
    std::vector<std::vector<Point3>> grid(us.size(), std::vector<Point3>(vs.size()));
    for (size_t i = 0; i < us.size(); ++i)
        for (size_t j = 0; j < vs.size(); ++j) grid[i][j] = SurfacePoint(surface, us[i], vs[j]);
    for (size_t i = 0; i + 1 < us.size(); ++i)
        for (size_t j = 0; j + 1 < vs.size(); ++j) {
            AddTriangle(face, grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
            AddTriangle(face, grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
        }
    return face;
}

// The normal a trimmed surface faces: the plane's, or the NURBS surface's at the middle of
// its domain (from the parameter directions).
Point3 FacingOf(const RecordedSurface& surface)
{
    if (surface.type == RecordedSurface::Type::Plane) return surface.normal;
    const auto [u0, u1] = SplineDomain(surface.uOrder, surface.uCount, surface.uKnots);
    const auto [v0, v1] = SplineDomain(surface.vOrder, surface.vCount, surface.vKnots);
    const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2, du = (u1 - u0) / 1000, dv = (v1 - v0) / 1000;
    const Point3 su = Minus(SurfacePoint(surface, um + du, vm), SurfacePoint(surface, um - du, vm));
    const Point3 sv = Minus(SurfacePoint(surface, um, vm + dv), SurfacePoint(surface, um, vm - dv));
    return Cross(su, sv);
}

Face TrimmedFace(const RecordedSurface& surface, long quality)
{
    Face face;
    std::vector<Point3> polygon;
    std::string why;
    if (!ChainLoop(surface.loops.front(), 1 + static_cast<int>(quality / 10), polygon, why)) return face;
    const Point3 winding = NewellNormal(polygon);
    const Point3 facing = FacingOf(surface);
    if (Dot(winding, facing) < 0) std::reverse(polygon.begin(), polygon.end());
    EarClip(polygon, Length(facing) > 0 ? facing : winding, face);
    return face;
}

}  // namespace

bool ChainLoop(const RecordedTrimLoop& loop, int segments, std::vector<Point3>& polygon, std::string& why)
{
    std::vector<std::vector<Point3>> pieces;
    std::vector<Point3> all;
    for (const auto& curve : loop.curves) {
        const auto [start, end] = SplineDomain(curve.order, static_cast<int>(curve.points.size()), curve.knots);
        std::vector<Point3> piece;
        for (double t : Parameters(curve.knots, start, end, curve.order == 2 ? 1 : segments * (curve.order - 1)))
            piece.push_back(CurvePoint(curve, t));
        all.insert(all.end(), piece.begin(), piece.end());
        pieces.push_back(std::move(piece));
    }
    if (all.empty()) {
        why = "the loop has no curves";
        return false;
    }
    const double tolerance = ToleranceOf(all);
    if (tolerance == 0) {
        why = "the loop is a single point";
        return false;
    }
    // A curve of no length (all its points within the tolerance of its start) joins nothing.
    std::vector<bool> used(pieces.size(), false);
    size_t left = pieces.size();
    for (size_t c = 0; c < pieces.size(); ++c) {
        bool point = true;
        for (const auto& p : pieces[c]) point = point && Distance(p, pieces[c].front()) <= tolerance;
        if (point) used[c] = true, --left;
    }
    if (left == 0) {
        why = "the loop's curves have no length";
        return false;
    }
    const size_t first = static_cast<size_t>(std::find(used.begin(), used.end(), false) - used.begin());
    polygon = pieces[first];
    used[first] = true;
    for (size_t joined = 1; joined < left; ++joined) {
        bool found = false;
        for (size_t c = 0; c < pieces.size() && !found; ++c) {
            if (used[c]) continue;
            std::vector<Point3> piece = pieces[c];
            if (Distance(piece.back(), polygon.back()) <= tolerance) std::reverse(piece.begin(), piece.end());
            if (Distance(piece.front(), polygon.back()) > tolerance) continue;
            polygon.insert(polygon.end(), piece.begin() + 1, piece.end());
            used[c] = found = true;
        }
        if (!found) {
            why = "the loop's curves do not join end to end";
            return false;
        }
    }
    if (Distance(polygon.front(), polygon.back()) > tolerance) {
        why = "the loop is not closed";
        return false;
    }
    polygon.pop_back();
    // Points that coincide with the one before them (a curve of no length) add nothing.
    std::vector<Point3> distinct;
    for (const auto& p : polygon)
        if (distinct.empty() || Distance(p, distinct.back()) > tolerance) distinct.push_back(p);
    while (distinct.size() > 1 && Distance(distinct.front(), distinct.back()) <= tolerance) distinct.pop_back();
    polygon = std::move(distinct);
    if (polygon.size() < 3) {
        why = "the loop encloses no area";
        return false;
    }
    return true;
}

bool CanTrim(const RecordedSurface& surface, std::string& why)
{
    std::vector<Point3> polygon;
    if (!ChainLoop(surface.loops.front(), 8, polygon, why)) return false;
    const double tolerance = ToleranceOf(polygon);
    const Point3 newell = NewellNormal(polygon);
    if (Length(newell) <= tolerance * tolerance) {
        why = "the loop encloses no area";
        return false;
    }
    Point3 normal = Unit(newell), root = polygon.front();
    if (surface.type == RecordedSurface::Type::Plane) {
        normal = Unit(surface.normal);
        root = surface.rootPoint;
    }
    for (const auto& p : polygon)
        if (std::fabs(Dot(Minus(p, root), normal)) > tolerance) {
            why = surface.type == RecordedSurface::Type::Plane ? "the loop does not lie in the plane"
                                                                : "the loop does not lie in one plane";
            return false;
        }
    return true;
}

bool HasUsableFace(const TemporaryBodyRecord& record)
{
    if (!record.polygons.empty()) return true;
    for (const auto& surface : record.surfaces)
        if (surface.range || surface.trimmed) return true;
    return false;
}

}  // namespace detail

std::vector<Face> TessellateBuiltBody(const TemporaryBodyRecord& record, long quality)
{
    quality = std::clamp(quality, 0L, 100L);
    std::vector<Face> faces;
    for (const auto& surface : record.surfaces) {
        if (surface.trimmed) faces.push_back(detail::TrimmedFace(surface, quality));
        else if (surface.range) faces.push_back(detail::RangeFace(surface, quality));
    }
    for (const auto& polygon : record.polygons) {
        Face face;
        detail::EarClip(polygon.points, polygon.normal, face);
        faces.push_back(std::move(face));
    }
    return faces;
}

}  // namespace hostsim
