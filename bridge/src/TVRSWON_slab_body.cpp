// A host body from one surface, closed below into a slab of a given thickness.
#include <memory>

#include "TVRSWON_internal.h"

namespace
{
// The NURBS form of the surface's iso-curve in direction `dir` at `c` (dir 0: u varies at
// v = c; dir 1: v varies at u = c). False when the surface gives no iso-curve.
bool BoundaryCurve(const ON_Surface& srf, int dir, double c, ON_NurbsCurve& curve)
{
    const std::unique_ptr<ON_Curve> iso(srf.IsoCurve(dir, c));
    if (!iso)
        return false;
    iso->GetNurbForm(curve, 0.0, nullptr);
    return true;
}

// The NURBS form of the straight line from `from` to `to`.
ON_NurbsCurve StraightCurve(const ON_3dPoint& from, const ON_3dPoint& to)
{
    const ON_LineCurve line(ON_Line(from, to));
    ON_NurbsCurve curve;
    line.GetNurbForm(curve, 0.0, nullptr);
    return curve;
}

ON_3dPoint AtHeight(const ON_3dPoint& p, double z)
{
    return ON_3dPoint(p.x, p.y, z);
}

// A plane face through `origin` with `normal`, trimmed by four curves in the given order.
int AddPlaneFace(IHostBody* tempBody, const ON_3dPoint& origin, const ON_3dVector& normal,
                 const ON_NurbsCurve* const (&curves)[4], double scale)
{
    ON_ClassArray<ON_NurbsCurve> loop(4);
    for (const ON_NurbsCurve* curve : curves)
        loop.Append(*curve);
    const ON_PlaneSurface plane{ON_Plane(origin, normal)};
    return TVRSWON::AddSurfaceToBody(tempBody, plane, loop, scale);
}
}

int TVRSWON::BuildBodyFromSurface(IHostPartDoc* part, const ON_Surface& srf, double thickness, int flatBottom,
                                  double scale)
{
    CComPtr<IHostBody> body;
    if (!part || part->CreateTemporaryBody(&body) != S_OK || !body) {
        SetLastErrorText(L"Unable to create new body");
        return 0;
    }

    const ON_ClassArray<ON_NurbsCurve> noLoop;
    if (!AddSurfaceToBody(body, srf, noLoop, scale))
        return 0;
    // A refused side or bottom face leaves its text; the body is built all the same.
    if (thickness > 0.0)
        AddThicknessFaces(body, srf, thickness, flatBottom, scale);

    long built = 0;
    if (body->BuildFromSurfaces(&built) != S_OK) {
        SetLastErrorText(L"Unable to create body from surface");
        return 0;
    }
    return 1;
}

int TVRSWON::AddThicknessFaces(IHostBody* tempBody, const ON_Surface& srf, double thickness, int flatBottom,
                               double scale)
{
    const ON_Interval u = srf.Domain(0), v = srf.Domain(1);

    // Top edges: T0 along u at v start, T1 along v at u end, T2 along u at v end, T3 along v
    // at u start.
    ON_NurbsCurve top[4];
    if (!BoundaryCurve(srf, 0, v[0], top[0]) || !BoundaryCurve(srf, 1, u[1], top[1]) ||
        !BoundaryCurve(srf, 0, v[1], top[2]) || !BoundaryCurve(srf, 1, u[0], top[3]))
        return 0;  // no face without all four edges; this function has no text of its own

    // Bottom edges, each under its top edge and in the same sense.
    ON_NurbsCurve bottom[4];
    if (flatBottom) {
        const double zMin = srf.BoundingBox().m_min.z;
        for (int i = 0; i < 4; ++i)
            bottom[i] = StraightCurve(AtHeight(top[i].PointAtStart(), zMin), AtHeight(top[i].PointAtEnd(), zMin));
    } else {
        for (int i = 0; i < 4; ++i)
            bottom[i] = top[i];
    }
    const ON_3dVector down(0.0, 0.0, -thickness);
    for (ON_NurbsCurve& edge : bottom)
        edge.Translate(down);

    // Verticals at the corners K0 .. K3, from the top down.
    const ON_NurbsCurve vertical[4] = {
        StraightCurve(top[0].PointAtStart(), bottom[0].PointAtStart()),
        StraightCurve(top[1].PointAtStart(), bottom[1].PointAtStart()),
        StraightCurve(top[2].PointAtEnd(), bottom[2].PointAtEnd()),
        StraightCurve(top[3].PointAtEnd(), bottom[3].PointAtEnd()),
    };

    // The moved bottom is a NURBS copy of the surface, taken before any side is added: a
    // surface without a NURBS form gets no face at all, rather than four walls with no floor.
    ON_NurbsSurface movedBottom;
    if (!flatBottom) {
        if (const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&srf))
            movedBottom = *nurbs;
        else if (!srf.GetNurbForm(movedBottom, 0.0))
            return 0;
        movedBottom.Translate(down);
    }

    // Sides, each through the start of its top edge: its top edge, the vertical at one of its
    // corners, its bottom edge, the vertical at its other corner.
    const ON_3dVector sideNormal[4] = {
        ON_3dVector(0.0, -1.0, 0.0), ON_3dVector(1.0, 0.0, 0.0), ON_3dVector(0.0, 1.0, 0.0), ON_3dVector(-1.0, 0.0, 0.0)};
    for (int i = 0; i < 4; ++i) {
        const ON_NurbsCurve* const loop[4] = {&top[i], &vertical[i], &bottom[i], &vertical[(i + 1) % 4]};
        if (!AddPlaneFace(tempBody, top[i].PointAtStart(), sideNormal[i], loop, scale))
            return 0;
    }

    if (flatBottom) {
        const ON_NurbsCurve* const loop[4] = {&bottom[0], &bottom[1], &bottom[2], &bottom[3]};
        return AddPlaneFace(tempBody, bottom[0].PointAtStart(), ON_3dVector(0.0, 0.0, -1.0), loop, scale) ? 1 : 0;
    }
    // The moved bottom, bounded by its own domain.
    const ON_ClassArray<ON_NurbsCurve> noLoop;
    return AddSurfaceToBody(tempBody, movedBottom, noLoop, scale) ? 1 : 0;
}
