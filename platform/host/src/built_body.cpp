// The faces of a body built from a temporary body. Planes bounded by a range span the
// rectangle of the range in the plane's frame; NURBS surfaces bounded by a range are
// sampled on a grid of parameters; a trimmed surface is the flat region inside its loop
// (the loop's curves sampled and chained into a polygon, then cut into triangles by ear
// clipping); a polygon is cut the same way, keeping its point order. The faces are then
// knitted into one shell: points that stand for the same point are welded, and a closed
// shell is turned to face outward (Knit).
#include "built_body.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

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

// The lowest and highest coordinates of the points (not empty).
std::pair<Point3, Point3> BoundsOf(const std::vector<Point3>& points)
{
    Point3 low = points.front(), high = points.front();
    for (const auto& p : points)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    return {low, high};
}

// A length that stands for "the same point" among points within the bounds.
double ToleranceWithin(const Point3& low, const Point3& high) { return 1e-6 * Distance(low, high); }

// The same for the points given.
double ToleranceOf(const std::vector<Point3>& points)
{
    const auto [low, high] = BoundsOf(points);
    return ToleranceWithin(low, high);
}

// A face's triangles before they become floats: three corners per triangle.
using Corners = std::vector<Point3>;

void AddTriangle(Corners& face, const Point3& a, const Point3& b, const Point3& c)
{
    face.push_back(a);
    face.push_back(b);
    face.push_back(c);
}

// Cuts a simple polygon into triangles by ear clipping in the plane normal to n; each
// triangle keeps the polygon's point order.
void EarClip(const std::vector<Point3>& polygon, const Point3& n, Corners& face)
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

// Pieces per knot span of a spline of the order, for segments pieces per span and degree: a
// degree-1 spline is straight within each span, so it is cut at its knots only. Surfaces and
// trimming curves follow the same rule, so that a face and the trimmed face beside it sample
// their shared edge at the same parameters.
int PiecesPerSpan(int order, int segments) { return order == 2 ? 1 : segments * (order - 1); }

int Segments(long quality) { return 1 + static_cast<int>(quality / 10); }

std::vector<double> Parameters(const std::vector<double>& knots, double start, double end, int pieces)
{
    std::vector<double> breaks = SpanBreaks(knots, start, end);
    std::vector<double> out;
    for (size_t b = 0; b + 1 < breaks.size(); ++b)
        for (int s = 0; s < pieces; ++s) out.push_back(breaks[b] + (breaks[b + 1] - breaks[b]) * s / pieces);
    out.push_back(end);
    return out;
}

Corners RangeFace(const RecordedSurface& surface, long quality)
{
    Corners face;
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
    const auto us = Parameters(surface.uKnots, r[0], r[1], PiecesPerSpan(surface.uOrder, Segments(quality)));
    const auto vs = Parameters(surface.vKnots, r[2], r[3], PiecesPerSpan(surface.vOrder, Segments(quality)));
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

Corners TrimmedFace(const RecordedSurface& surface, long quality)
{
    Corners face;
    std::vector<Point3> polygon;
    std::string why;
    if (!ChainLoop(surface.loops.front(), Segments(quality), polygon, why)) return face;
    const Point3 winding = NewellNormal(polygon);
    const Point3 facing = FacingOf(surface);
    if (Dot(winding, facing) < 0) std::reverse(polygon.begin(), polygon.end());
    EarClip(polygon, Length(facing) > 0 ? facing : winding, face);
    return face;
}

// ---- knitting the faces into one shell ----------------------------------------------------

// The bits of a coordinate, the same for 0 and -0.
uint64_t Bits(double value)
{
    value += 0.0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

struct ExactHash {
    size_t operator()(const Point3& p) const
    {
        return static_cast<size_t>(Mix(Bits(p[0]) ^ Mix(Bits(p[1]) ^ Mix(Bits(p[2])))));
    }
};

// Welded points: each point added stands for a point kept before it within the tolerance of
// it (looked for in its own cube first), or is kept itself; equal points stand for the same one. Kept points are filed in cubes of twice the tolerance, so that the points within
// the tolerance of a point lie in its own cube or in the seven beside it on its nearer sides.
class Welder {
public:
    // points: how many will be added, so that the tables are made large enough at once.
    Welder(const Point3& low, double tolerance, size_t points)
        : m_low(low), m_tolerance(tolerance), m_cube(2 * tolerance)
    {
        m_exact.reserve(points);
        m_heads.reserve(points);
    }

    // The index of the kept point that stands for p.
    uint32_t Add(const Point3& p)
    {
        auto [exact, fresh] = m_exact.try_emplace(p, 0);
        if (!fresh) return exact->second;
        int64_t cell[3];
        int side[3];
        for (int c = 0; c < 3; ++c) {
            const double at = (p[c] - m_low[c]) / m_cube;
            cell[c] = static_cast<int64_t>(std::floor(at));
            side[c] = at - static_cast<double>(cell[c]) < 0.5 ? -1 : 1;
        }
        uint32_t found = NoPoint;
        for (int corner = 0; corner < 8 && found == NoPoint; ++corner) {
            int64_t beside[3];
            for (int c = 0; c < 3; ++c) beside[c] = cell[c] + ((corner >> c) & 1 ? side[c] : 0);
            const auto head = m_heads.find(Key(beside));
            for (uint32_t k = head == m_heads.end() ? NoPoint : head->second; k != NoPoint && found == NoPoint;
                 k = m_next[k])
                if (Distance(m_kept[k], p) <= m_tolerance) found = k;
        }
        if (found == NoPoint) {
            found = static_cast<uint32_t>(m_kept.size());
            m_kept.push_back(p);
            auto [head, first] = m_heads.try_emplace(Key(cell), found);
            m_next.push_back(first ? NoPoint : head->second);
            head->second = found;
        }
        exact->second = found;
        return found;
    }
    const Point3& Kept(uint32_t k) const { return m_kept[k]; }

private:
    static constexpr uint32_t NoPoint = std::numeric_limits<uint32_t>::max();
    static uint64_t Key(const int64_t (&cell)[3])
    {
        return Mix(static_cast<uint64_t>(cell[0]) ^ Mix(static_cast<uint64_t>(cell[1]) ^ Mix(static_cast<uint64_t>(cell[2]))));
    }

    Point3 m_low;
    double m_tolerance, m_cube;
    std::unordered_map<Point3, uint32_t, ExactHash> m_exact;
    std::unordered_map<uint64_t, uint32_t> m_heads;  // cube -> the last point kept in it
    std::vector<uint32_t> m_next;                    // kept point -> the one kept before it in its cube
    std::vector<Point3> m_kept;
};

// One use of an edge by a triangle: the edge's two points (lower index first), the triangle's
// face and whether the triangle runs the edge from the lower index to the higher.
struct EdgeUse {
    uint64_t key;
    uint32_t face;
    bool up;
    bool operator<(const EdgeUse& o) const { return key < o.key; }
};

// Makes the faces one shell. Every corner becomes a corner before it (in face order) within a
// millionth of the body's size of it, if there is one, so that faces meeting along an edge share exactly the same
// points there; a triangle left with two equal corners is dropped. When the shell is then
// closed (every edge in exactly two triangles), whole faces are turned so that the two
// triangles at each edge run it in opposite directions, walking from each part's first face,
// and every face is turned when the enclosed volume comes out negative. A shell that is not
// closed, or cannot be made consistent, keeps its faces' senses. Linear in the corners but for
// one sort of the edges.
void Knit(Corners& corners, std::vector<size_t>& faceEnd)
{
    if (corners.empty() || corners.size() >= std::numeric_limits<uint32_t>::max()) return;  // indexed by 32 bits
    const auto [low, high] = BoundsOf(corners);
    const double tolerance = ToleranceWithin(low, high);
    if (!(tolerance > 0) || !std::isfinite(tolerance)) return;  // one point: nothing to knit

    Welder welder(low, tolerance, corners.size());
    std::vector<uint32_t> id(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) id[i] = welder.Add(corners[i]);

    // Weld, dropping the triangles that no longer span anything.
    std::vector<uint32_t> faceOf;  // per triangle left
    size_t out = 0, start = 0;
    for (size_t f = 0; f < faceEnd.size(); ++f) {
        for (size_t t = start; t + 3 <= faceEnd[f]; t += 3) {
            const uint32_t a = id[t], b = id[t + 1], c = id[t + 2];
            if (a == b || b == c || c == a) continue;
            for (int k = 0; k < 3; ++k) {
                id[out + k] = id[t + k];
                corners[out + k] = welder.Kept(id[t + k]);
            }
            out += 3;
            faceOf.push_back(static_cast<uint32_t>(f));
        }
        start = faceEnd[f];
        faceEnd[f] = out;
    }
    corners.resize(out);
    id.resize(out);

    // The shell is closed when every edge is used by exactly two triangles.
    std::vector<EdgeUse> uses;
    uses.reserve(out);
    for (size_t t = 0; t < out; t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = id[t + k], b = id[t + (k + 1) % 3];
            uses.push_back({(uint64_t{std::min(a, b)} << 32) | std::max(a, b), faceOf[t / 3], a < b});
        }
    std::sort(uses.begin(), uses.end());
    // Neighbouring faces, and whether they run their shared edge the same way.
    struct Link {
        uint32_t face, other;
        bool same;
    };
    std::vector<Link> links;
    for (size_t e = 0; e < uses.size(); e += 2) {
        if (e + 1 >= uses.size() || uses[e + 1].key != uses[e].key ||
            (e + 2 < uses.size() && uses[e + 2].key == uses[e].key))
            return;  // an open or a shared-by-more edge: not a closed shell
        const EdgeUse &x = uses[e], &y = uses[e + 1];
        if (x.face == y.face) {
            if (x.up == y.up) return;  // a face at odds with itself
            continue;
        }
        links.push_back({x.face, y.face, x.up == y.up});
        links.push_back({y.face, x.face, x.up == y.up});
    }
    uses = {};
    const size_t faces = faceEnd.size();
    std::vector<size_t> first(faces + 1, 0);
    for (const Link& l : links) ++first[l.face + 1];
    for (size_t f = 0; f < faces; ++f) first[f + 1] += first[f];
    std::vector<std::pair<uint32_t, bool>> next(links.size());
    {
        std::vector<size_t> fill(first.begin(), first.end() - 1);
        for (const Link& l : links) next[fill[l.face]++] = {l.other, l.same};
    }
    links = {};

    // Walk across the shared edges from each part's first face.
    enum : int8_t { Unknown = -1, AsGiven = 0, Turned = 1 };
    std::vector<int8_t> sense(faces, Unknown);
    std::vector<uint32_t> todo;
    for (size_t seed = 0; seed < faces; ++seed) {
        if (sense[seed] != Unknown) continue;
        sense[seed] = AsGiven;
        todo.push_back(static_cast<uint32_t>(seed));
        while (!todo.empty()) {
            const uint32_t f = todo.back();
            todo.pop_back();
            for (size_t k = first[f]; k < first[f + 1]; ++k) {
                const auto [g, same] = next[k];
                const int8_t wanted = static_cast<int8_t>(same ? 1 - sense[f] : sense[f]);
                if (sense[g] == Unknown) {
                    sense[g] = wanted;
                    todo.push_back(g);
                } else if (sense[g] != wanted) {
                    return;  // one-sided: no sense is outward
                }
            }
        }
    }

    // Six times the enclosed volume, about the middle of the body.
    Point3 middle;
    for (int c = 0; c < 3; ++c) middle[c] = (low[c] + high[c]) / 2;
    double volume = 0;
    for (size_t t = 0; t < out; t += 3) {
        const double v = Dot(Minus(corners[t], middle), Cross(Minus(corners[t + 1], middle), Minus(corners[t + 2], middle)));
        volume += sense[faceOf[t / 3]] == Turned ? -v : v;
    }
    const bool turnAll = volume < 0;
    for (size_t t = 0; t < out; t += 3)
        if ((sense[faceOf[t / 3]] == Turned) != turnAll) std::swap(corners[t + 1], corners[t + 2]);
}

}  // namespace

bool ChainLoop(const RecordedTrimLoop& loop, int segments, std::vector<Point3>& polygon, std::string& why)
{
    std::vector<std::vector<Point3>> pieces;
    std::vector<Point3> all;
    for (const auto& curve : loop.curves) {
        const auto [start, end] = SplineDomain(curve.order, static_cast<int>(curve.points.size()), curve.knots);
        std::vector<Point3> piece;
        for (double t : Parameters(curve.knots, start, end, PiecesPerSpan(curve.order, segments)))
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
    detail::Corners corners;
    std::vector<size_t> faceEnd;
    auto add = [&](const detail::Corners& face) {
        corners.insert(corners.end(), face.begin(), face.end());
        faceEnd.push_back(corners.size());
    };
    for (const auto& surface : record.surfaces) {
        if (surface.trimmed) add(detail::TrimmedFace(surface, quality));
        else if (surface.range) add(detail::RangeFace(surface, quality));
    }
    detail::Corners polygonFace;
    for (const auto& polygon : record.polygons) {
        polygonFace.clear();
        detail::EarClip(polygon.points, polygon.normal, polygonFace);
        add(polygonFace);
    }
    detail::Knit(corners, faceEnd);
    std::vector<Face> faces(faceEnd.size());
    size_t start = 0;
    for (size_t f = 0; f < faceEnd.size(); ++f) {
        auto& triangles = faces[f].triangles;
        triangles.reserve(3 * (faceEnd[f] - start));
        for (size_t i = start; i < faceEnd[f]; ++i)
            for (int c = 0; c < 3; ++c) triangles.push_back(static_cast<float>(corners[i][c]));
        start = faceEnd[f];
    }
    return faces;
}

}  // namespace hostsim
