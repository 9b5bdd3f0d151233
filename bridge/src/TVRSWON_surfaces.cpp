// Host surfaces of a temporary body from openNURBS surfaces, bounded by their domain or
// trimmed by a loop of NURBS curves.
#include <vector>

#include "TVRSWON_internal.h"

namespace
{
// The host's B-spline property block.
constexpr int PropertyCount = 8;
constexpr long HostDimension = 3;
// The host reads the first curve of a loop with a negative dimension.
constexpr long FirstLoopCurveDimension = -3;

// openNURBS keeps order + count - 2 knots; the host wants order + count, the first and the
// last knot written once more at either end.
void AppendHostKnots(const double* knots, int knotCount, std::vector<double>& out)
{
    out.push_back(knots[0]);
    out.insert(out.end(), knots, knots + knotCount);
    out.push_back(knots[knotCount - 1]);
}

void AppendScaledPoint(const ON_3dPoint& point, double scale, std::vector<double>& out)
{
    out.push_back(point.x * scale);
    out.push_back(point.y * scale);
    out.push_back(point.z * scale);
}

// A surface whose every direction has knots and at least `order` control points.
bool HasControlNet(const ON_NurbsSurface& srf)
{
    for (int dir = 0; dir < 2; ++dir)
        if (!srf.m_knot[dir] || srf.Order(dir) < 2 || srf.CVCount(dir) < srf.Order(dir))
            return false;
    return srf.m_cv != nullptr;
}

bool HasControlPolygon(const ON_NurbsCurve& curve)
{
    return curve.m_knot && curve.m_cv && curve.Order() >= 2 && curve.CVCount() >= curve.Order();
}
}

int TVRSWON::CreateHostNurbsSurface(IHostBody* tempBody, IHostSurface** surface, const ON_NurbsSurface& srf,
                                    double scale)
{
    if (!HasControlNet(srf)) {
        SetLastErrorText(L"Unable to create nurbs surface");
        return 0;
    }
    const int uOrder = srf.Order(0), vOrder = srf.Order(1);
    const int uCount = srf.CVCount(0), vCount = srf.CVCount(1);

    // U index fastest: every U index of V index 0, then of V index 1, ...
    std::vector<double> points;
    points.reserve(3 * static_cast<size_t>(uCount) * static_cast<size_t>(vCount));
    for (int v = 0; v < vCount; ++v) {
        for (int u = 0; u < uCount; ++u) {
            ON_3dPoint point;
            // A weight of zero has no Euclidean location: the host would get infinities.
            if (!srf.GetCV(u, v, point)) {
                SetLastErrorText(L"Unable to create nurbs surface");
                return 0;
            }
            AppendScaledPoint(point, scale, points);
        }
    }

    const long properties[PropertyCount] = {uOrder,
                                            vOrder,
                                            vCount,
                                            uCount,
                                            srf.IsPeriodic(0) ? 1L : 0L,
                                            srf.IsPeriodic(1) ? 1L : 0L,
                                            HostDimension,
                                            0};
    std::vector<double> uKnots, vKnots;
    uKnots.reserve(static_cast<size_t>(uOrder) + uCount);
    vKnots.reserve(static_cast<size_t>(vOrder) + vCount);
    AppendHostKnots(srf.m_knot[0], srf.KnotCount(0), uKnots);
    AppendHostKnots(srf.m_knot[1], srf.KnotCount(1), vKnots);

    int result = 1;
    if (tempBody->AddNurbsSurface(properties, uKnots.data(), vKnots.data(), points.data(), surface) != S_OK) {
        SetLastErrorText(L"Unable to create nurbs surface");
        result = 0;
    }
    if (!*surface) {
        SetLastErrorText(L"Unable to create valid nurbs surface");
        return 0;
    }
    return result;
}

int TVRSWON::CreateHostPlaneSurface(IHostBody* tempBody, IHostSurface** surface, const ON_PlaneSurface& srf,
                                    double scale)
{
    const ON_3dPoint& origin = srf.m_plane.Origin();
    const ON_3dVector& normal = srf.m_plane.Normal();
    const double rootPoint[3] = {origin.x * scale, origin.y * scale, origin.z * scale};
    const double direction[3] = {normal.x, normal.y, normal.z};

    if (tempBody->AddPlaneSurface(rootPoint, direction, surface) != S_OK) {
        SetLastErrorText(L"Unable to create plane surface");
        return 0;
    }
    if (!*surface) {
        SetLastErrorText(L"Unable to create valid plane surface");
        return 0;
    }
    return 1;
}

int TVRSWON::AddTrimLoopToSurface(IHostSurface** surface, const ON_ClassArray<ON_NurbsCurve>& loop, double scale)
{
    const int n = loop.Count();
    // No loop, no surface to take it, or a curve without a usable control polygon (a weight
    // of zero has no Euclidean location): nothing sensible reaches the host.
    bool usable = n > 0 && surface && *surface;
    for (int c = 0; usable && c < n; ++c)
        usable = HasControlPolygon(loop[c]);
    if (!usable) {
        SetLastErrorText(L"Unable to add trimming loop");
        return 0;
    }

    std::vector<long> orders(n), dimensions(n, HostDimension), periodic(n), knotCounts(n), pointCounts(n);
    std::vector<double> knots, points;
    for (int c = 0; c < n; ++c) {
        const ON_NurbsCurve& curve = loop[c];
        orders[c] = curve.Order();
        periodic[c] = curve.IsPeriodic() ? 1 : 0;
        knotCounts[c] = curve.Order() + curve.CVCount();
        pointCounts[c] = curve.CVCount();
        AppendHostKnots(curve.m_knot, curve.KnotCount(), knots);
        for (int i = 0; i < curve.CVCount(); ++i) {
            ON_3dPoint point;  // a curve of lower dimension leaves the missing coordinates 0
            if (!curve.GetCV(i, point)) {
                SetLastErrorText(L"Unable to add trimming loop");
                return 0;
            }
            AppendScaledPoint(point, scale, points);
        }
    }
    dimensions[0] = FirstLoopCurveDimension;

    if ((*surface)->AttachTrimLoop(n, orders.data(), dimensions.data(), periodic.data(), knotCounts.data(),
                                   pointCounts.data(), knots.data(), points.data(), nullptr) != S_OK) {
        SetLastErrorText(L"Unable to add trimming loop");
        return 0;
    }
    return 1;
}

int TVRSWON::AddSurfaceToBody(IHostBody* tempBody, const ON_Surface& srf, const ON_ClassArray<ON_NurbsCurve>& loop,
                              double scale)
{
    CComPtr<IHostSurface> hostSurface;
    if (const ON_PlaneSurface* plane = ON_PlaneSurface::Cast(&srf)) {
        if (!CreateHostPlaneSurface(tempBody, &hostSurface, *plane, scale))
            return 0;
    } else if (const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&srf)) {
        if (!CreateHostNurbsSurface(tempBody, &hostSurface, *nurbs, scale))
            return 0;
    } else {
        // The host's bounding and trimming act on the surface last added to the body: without
        // a surface of our own they would reach another one.
        SetLastErrorText(L"Unsupported surface type");
        return 0;
    }

    if (loop.Count() == 0) {
        const ON_Interval u = srf.Domain(0), v = srf.Domain(1);
        const double range[4] = {u[0], u[1], v[0], v[1]};
        if (tempBody->BoundSurfaceByRange(1, 1, range) != S_OK) {
            SetLastErrorText(L"Unable to create bounded surface");
            return 0;
        }
        return 1;
    }

    if (!AddTrimLoopToSurface(&hostSurface, loop, scale))
        return 0;
    VARIANT_BOOL trimmed = VARIANT_FALSE;
    if (tempBody->TrimSurfaceByLoops(&trimmed) != S_OK || trimmed == VARIANT_FALSE) {
        SetLastErrorText(L"Unable to create trimmed surface");
        return 0;
    }
    return 1;
}
