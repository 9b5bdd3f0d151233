// Temporary bodies of the simulated host: what they record (decoded), what they refuse
// and why, trimming that does not take, and failure injection on every operation.
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "temporary_body_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(TemporaryBody, RecordsANurbsSurfaceDecoded)
{
    const long before = LiveReferences();
    {
        TemporaryBodyFixture f;
        // Orders 3 (U) and 4 (V), 4 x 5 control points; point (u, v) = (u, v, 10u + v).
        std::vector<std::vector<Point3>> grid(4, std::vector<Point3>(5));
        for (int u = 0; u < 4; ++u)
            for (int v = 0; v < 5; ++v) grid[u][v] = {double(u), double(v), 10.0 * u + v};
        HostNurbs nurbs(3, 4, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 0, 1, 2, 2, 2, 2}, grid);
        ASSERT_EQ(nurbs.block, (std::array<long, 8>{3, 4, 5, 4, 0, 0, 3, 0}));
        EXPECT_EQ(nurbs.points[3 * (4 * 2 + 1) + 2], 12.0);  // the point u 1, v 2 in the host's layout
        nurbs.block[5] = 1;
        CComPtr<IHostSurface> surface;
        ASSERT_EQ(nurbs.AddTo(f.body, &surface), S_OK);
        ASSERT_TRUE(surface);

        auto record = f.Record();
        ASSERT_EQ(record.surfaces.size(), 1u);
        const RecordedSurface& s = record.surfaces[0];
        EXPECT_EQ(s.type, RecordedSurface::Type::Nurbs);
        EXPECT_EQ(s.uOrder, 3);
        EXPECT_EQ(s.vOrder, 4);
        EXPECT_EQ(s.uCount, 4);
        EXPECT_EQ(s.vCount, 5);
        EXPECT_FALSE(s.uPeriodic);
        EXPECT_TRUE(s.vPeriodic);
        EXPECT_EQ(s.uKnots, (std::vector<double>{0, 0, 1, 2, 2}));
        EXPECT_EQ(s.vKnots, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
        EXPECT_EQ(s.points, grid);
        EXPECT_TRUE(s.loops.empty());
        EXPECT_FALSE(s.range);
        EXPECT_FALSE(s.trimmed);
        EXPECT_TRUE(record.refusals.empty());
    }
    EXPECT_EQ(LiveReferences(), before);
}

TEST(TemporaryBody, RecordsPlaneLoopRangePolygonDecoded)
{
    const long before = LiveReferences();
    {
        TemporaryBodyFixture f;
        const double root[3] = {0, 0, 5}, normal[3] = {0, 0, 2};
        CComPtr<IHostSurface> plane;
        ASSERT_EQ(f.body->AddPlaneSurface(root, normal, &plane), S_OK);
        // Orders 2, 2, 4 with 2, 2 and 5 control points; the cubic closes the loop.
        HostLoop loop;
        loop.Line({0, 0, 5}, {4, 0, 5})
            .Line({4, 0, 5}, {4, 3, 5})
            .Curve(4, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{4, 3, 5}, {3, 3, 5}, {2, 2, 5}, {1, 1, 5}, {0, 0, 5}});
        EXPECT_EQ(loop.knots.size(), 17u);
        EXPECT_EQ(loop.points.size(), 27u);
        ASSERT_EQ(loop.AttachTo(plane), S_OK);
        VARIANT_BOOL trimmed = VARIANT_FALSE;
        EXPECT_EQ(f.body->TrimSurfaceByLoops(&trimmed), S_OK);
        EXPECT_EQ(trimmed, VARIANT_TRUE);

        CComPtr<IHostSurface> bounded;
        ASSERT_EQ(f.body->AddPlaneSurface(root, normal, &bounded), S_OK);
        const double range[4] = {0, 10, -5, 5};
        EXPECT_EQ(f.body->BoundSurfaceByRange(1, 1, range), S_OK);
        const double quad[12] = {0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0}, up[3] = {0, 0, 1};
        EXPECT_EQ(f.body->AddPlanarPolygonFace(4, quad, up), S_OK);

        auto record = f.Record();
        ASSERT_EQ(record.surfaces.size(), 2u);
        const RecordedSurface& first = record.surfaces[0];
        EXPECT_EQ(first.type, RecordedSurface::Type::Plane);
        EXPECT_EQ(first.rootPoint, (Point3{0, 0, 5}));
        EXPECT_EQ(first.normal, (Point3{0, 0, 2}));
        EXPECT_TRUE(first.trimmed);
        EXPECT_FALSE(first.range);
        ASSERT_EQ(first.loops.size(), 1u);
        const auto& curves = first.loops[0].curves;
        ASSERT_EQ(curves.size(), 3u);
        EXPECT_EQ(curves[0].order, 2);
        EXPECT_EQ(curves[0].dimension, -3);
        EXPECT_EQ(curves[1].dimension, 3);
        EXPECT_EQ(curves[0].knots, (std::vector<double>{0, 1}));
        EXPECT_EQ(curves[0].points, (std::vector<Point3>{{0, 0, 5}, {4, 0, 5}}));
        EXPECT_EQ(curves[2].order, 4);
        EXPECT_FALSE(curves[2].periodic);
        EXPECT_EQ(curves[2].knots, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
        EXPECT_EQ(curves[2].points.size(), 5u);
        EXPECT_EQ(curves[2].points[2], (Point3{2, 2, 5}));

        const RecordedSurface& second = record.surfaces[1];
        EXPECT_FALSE(second.trimmed);
        ASSERT_TRUE(second.range);
        EXPECT_EQ(*second.range, (std::array<double, 4>{0, 10, -5, 5}));
        ASSERT_EQ(record.polygons.size(), 1u);
        EXPECT_EQ(record.polygons[0].points, (std::vector<Point3>{{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}));
        EXPECT_EQ(record.polygons[0].normal, (Point3{0, 0, 1}));
        EXPECT_EQ(record.builds, 0);
        EXPECT_TRUE(record.refusals.empty());
    }
    EXPECT_EQ(LiveReferences(), before);
}

// ---- refusals ------------------------------------------------------------------------

// How much a record holds: a refused call must not change it.
size_t Holdings(const TemporaryBodyRecord& r)
{
    size_t n = r.surfaces.size() + r.polygons.size() + static_cast<size_t>(r.builds);
    for (const auto& s : r.surfaces) n += s.loops.size() + (s.range ? 1 : 0) + (s.trimmed ? 1 : 0);
    return n;
}

HRESULT AddPlane(IHostBody* body, CComPtr<IHostSurface>& surface)
{
    const double root[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    return body->AddPlaneSurface(root, normal, &surface);
}

HostLoop Square()
{
    HostLoop loop;
    return loop.Line({0, 0, 0}, {1, 0, 0}).Line({1, 0, 0}, {1, 1, 0}).Line({1, 1, 0}, {0, 1, 0}).Line({0, 1, 0}, {0, 0, 0});
}

struct RefusalCase {
    const char* name;
    // Prepares the body (may be empty); the surface it adds, if any, goes to surface.
    std::function<void(IHostBody*, CComPtr<IHostSurface>&)> setup;
    std::function<HRESULT(IHostBody*, IHostSurface*)> call;
    HRESULT expected;
    const char* reason;  // part of the refusal text
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

HRESULT AddNurbsWith(IHostBody* body, const std::function<void(HostNurbs&)>& change)
{
    HostNurbs nurbs = FlatRectangle(0, 1, 0, 1, 0);
    change(nurbs);
    CComPtr<IHostSurface> surface;
    HRESULT hr = nurbs.AddTo(body, &surface);
    EXPECT_EQ(surface.p != nullptr, hr == S_OK);
    return hr;
}
HRESULT AttachWith(IHostSurface* surface, const std::function<void(HostLoop&)>& change)
{
    HostLoop loop = Square();
    change(loop);
    return loop.AttachTo(surface);
}
HRESULT AddPlaneWith(IHostBody* body, Point3 root, Point3 normal)
{
    CComPtr<IHostSurface> surface;
    HRESULT hr = body->AddPlaneSurface(root.data(), normal.data(), &surface);
    EXPECT_EQ(surface.p != nullptr, hr == S_OK);
    return hr;
}
const auto kNoSetup = [](IHostBody*, CComPtr<IHostSurface>&) {};
const auto kPlane = [](IHostBody* body, CComPtr<IHostSurface>& surface) { EXPECT_EQ(AddPlane(body, surface), S_OK); };
const auto kUnitNurbs = [](IHostBody* body, CComPtr<IHostSurface>& surface) {
    EXPECT_EQ(FlatRectangle(0, 1, 0, 1, 0).AddTo(body, &surface), S_OK);
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, RefuseWithAReasonAndRecordNothing)
{
    const RefusalCase& c = GetParam();
    const long before = LiveReferences();
    {
        TemporaryBodyFixture f;
        CComPtr<IHostSurface> surface;
        c.setup(f.body, surface);
        const size_t held = Holdings(f.Record());
        EXPECT_EQ(c.call(f.body, surface), c.expected);
        auto record = f.Record();
        EXPECT_EQ(Holdings(record), held);
        ASSERT_FALSE(record.refusals.empty());
        EXPECT_NE(record.refusals.back().find(c.reason), std::string::npos) << record.refusals.back();
        EXPECT_EQ(LastRefusal(), record.refusals.back());
    }
    EXPECT_EQ(LiveReferences(), before);
}

INSTANTIATE_TEST_SUITE_P(
    TemporaryBody, Refusals,
    ::testing::Values(
        RefusalCase{"OrderBelowTwo", kNoSetup,
                    [](IHostBody* b, IHostSurface*) { return AddNurbsWith(b, [](HostNurbs& n) { n.block[0] = 1; }); },
                    E_INVALIDARG, "order is below 2"},
        RefusalCase{"CountBelowOrder", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        return AddNurbsWith(b, [](HostNurbs& n) { n.block[1] = 3, n.vKnots = {0, 0, 0, 1, 1}; });
                    },
                    E_INVALIDARG, "fewer V control points than the V order"},
        RefusalCase{"KnotsDecrease", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        return AddNurbsWith(b, [](HostNurbs& n) { n.uKnots = {0, 0, 1, 0.5}; });
                    },
                    E_INVALIDARG, "U knots decrease at index 3"},
        RefusalCase{"KnotNotFinite", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        return AddNurbsWith(b, [](HostNurbs& n) { n.vKnots = {0, 0, kNaN, 1}; });
                    },
                    E_INVALIDARG, "V knot 2 is not a finite number"},
        RefusalCase{"KnotsGiveNoDomain", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        return AddNurbsWith(b, [](HostNurbs& n) { n.uKnots = {1, 1, 1, 1}; });
                    },
                    E_INVALIDARG, "U knots give an empty domain"},
        RefusalCase{"ControlPointNotFinite", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        return AddNurbsWith(b, [](HostNurbs& n) { n.points[7] = kInf; });
                    },
                    E_INVALIDARG, "control point is not finite"},
        RefusalCase{"DimensionNotThree", kNoSetup,
                    [](IHostBody* b, IHostSurface*) { return AddNurbsWith(b, [](HostNurbs& n) { n.block[6] = 2; }); },
                    E_INVALIDARG, "dimension 2 is not 3"},
        RefusalCase{"PeriodicFlagNotZeroOrOne", kNoSetup,
                    [](IHostBody* b, IHostSurface*) { return AddNurbsWith(b, [](HostNurbs& n) { n.block[4] = -1; }); },
                    E_INVALIDARG, "periodic flag -1"},
        RefusalCase{"PlaneWithZeroNormal", kNoSetup,
                    [](IHostBody* b, IHostSurface*) { return AddPlaneWith(b, {1, 2, 3}, {0, 0, 0}); }, E_INVALIDARG,
                    "the normal is zero"},
        RefusalCase{"PlaneRootNotFinite", kNoSetup,
                    [](IHostBody* b, IHostSurface*) { return AddPlaneWith(b, {kNaN, 0, 0}, {0, 0, 1}); },
                    E_INVALIDARG, "not finite"},
        RefusalCase{"RangeEmptyInU", kPlane,
                    [](IHostBody* b, IHostSurface*) {
                        const double range[4] = {2, 2, 0, 1};
                        return b->BoundSurfaceByRange(1, 1, range);
                    },
                    E_INVALIDARG, "the U range is empty"},
        RefusalCase{"RangeReversedInV", kPlane,
                    [](IHostBody* b, IHostSurface*) {
                        const double range[4] = {0, 1, 3, 2};
                        return b->BoundSurfaceByRange(1, 1, range);
                    },
                    E_INVALIDARG, "the V range is empty"},
        RefusalCase{"RangeOutsideTheNurbsDomain", kUnitNurbs,
                    [](IHostBody* b, IHostSurface*) {
                        const double range[4] = {0, 1, -0.5, 1};
                        return b->BoundSurfaceByRange(1, 1, range);
                    },
                    E_INVALIDARG, "V range reaches outside"},
        RefusalCase{"RangeWithoutSurface", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        const double range[4] = {0, 1, 0, 1};
                        return b->BoundSurfaceByRange(1, 1, range);
                    },
                    E_UNEXPECTED, "no surface has been added"},
        RefusalCase{"TrimWithoutSurface", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        VARIANT_BOOL flag = VARIANT_FALSE;
                        return b->TrimSurfaceByLoops(&flag);
                    },
                    E_UNEXPECTED, "no surface has been added"},
        RefusalCase{"LoopWithoutCurves", kPlane,
                    [](IHostBody*, IHostSurface* s) {
                        const long none[1] = {0};
                        const double nothing[1] = {0};
                        return s->AttachTrimLoop(0, none, none, none, none, none, nothing, nothing, nullptr);
                    },
                    E_INVALIDARG, "at least one curve"},
        RefusalCase{"LoopKnotCountDisagrees", kPlane,
                    [](IHostBody*, IHostSurface* s) {
                        return AttachWith(s, [](HostLoop& l) { l.knotCounts[2] = 3, l.knots.pop_back(); });
                    },
                    E_INVALIDARG, "curve 2: knot count 3 is not order + control-point count"},
        RefusalCase{"LoopOrderBelowTwo", kPlane,
                    [](IHostBody*, IHostSurface* s) { return AttachWith(s, [](HostLoop& l) { l.orders[1] = 1; }); },
                    E_INVALIDARG, "curve 1: order 1 below 2"},
        RefusalCase{"LoopDimensionNotThree", kPlane,
                    [](IHostBody*, IHostSurface* s) { return AttachWith(s, [](HostLoop& l) { l.dimensions[3] = 2; }); },
                    E_INVALIDARG, "curve 3: dimension 2 is not 3 or -3"},
        RefusalCase{"LoopKnotsDecrease", kPlane,
                    [](IHostBody*, IHostSurface* s) { return AttachWith(s, [](HostLoop& l) { l.knots[6] = -1; }); },
                    E_INVALIDARG, "curve 1 knots decrease at index 2"},
        RefusalCase{"LoopPointNotFinite", kPlane,
                    [](IHostBody*, IHostSurface* s) { return AttachWith(s, [](HostLoop& l) { l.points[4] = kNaN; }); },
                    E_INVALIDARG, "curve 0: a control point is not finite"},
        RefusalCase{"SecondLoop",
                    [](IHostBody* b, CComPtr<IHostSurface>& s) {
                        EXPECT_EQ(AddPlane(b, s), S_OK);
                        EXPECT_EQ(Square().AttachTo(s), S_OK);
                    },
                    [](IHostBody*, IHostSurface* s) { return Square().AttachTo(s); }, E_INVALIDARG,
                    "has a loop already"},
        RefusalCase{"PolygonOfTwoPoints", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        const double points[6] = {0, 0, 0, 1, 0, 0}, normal[3] = {0, 0, 1};
                        return b->AddPlanarPolygonFace(2, points, normal);
                    },
                    E_INVALIDARG, "at least 3 points"},
        RefusalCase{"PolygonWithZeroNormal", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        const double points[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0}, normal[3] = {0, 0, 0};
                        return b->AddPlanarPolygonFace(3, points, normal);
                    },
                    E_INVALIDARG, "the normal is zero"},
        RefusalCase{"PolygonPointNotFinite", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        const double points[9] = {0, 0, 0, 1, kInf, 0, 0, 1, 0}, normal[3] = {0, 0, 1};
                        return b->AddPlanarPolygonFace(3, points, normal);
                    },
                    E_INVALIDARG, "not finite"},
        RefusalCase{"BuildOfAnEmptyBody", kNoSetup,
                    [](IHostBody* b, IHostSurface*) {
                        long result = -7;
                        HRESULT hr = b->BuildFromSurfaces(&result);
                        EXPECT_EQ(result, -7);
                        return hr;
                    },
                    E_FAIL, "no usable face"},
        RefusalCase{"BuildOfAnUnboundedPlane", kPlane,
                    [](IHostBody* b, IHostSurface*) {
                        long result = 0;
                        return b->BuildFromSurfaces(&result);
                    },
                    E_FAIL, "no usable face"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- trimming that does not take: S_OK with the flag false ------------------------------

struct TrimCase {
    const char* name;
    bool nurbs;  // the surface: the unit NURBS square at z 0, else the plane z = 0
    HostLoop loop;
    bool attach;
    const char* reason;
};
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class TrimNotTaken : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimNotTaken, GivesTheFlagFalseAndAReason)
{
    const TrimCase& c = GetParam();
    TemporaryBodyFixture f;
    CComPtr<IHostSurface> surface;
    if (c.nurbs) ASSERT_EQ(FlatRectangle(0, 1, 0, 1, 0).AddTo(f.body, &surface), S_OK);
    else ASSERT_EQ(AddPlane(f.body, surface), S_OK);
    if (c.attach) {
        ASSERT_EQ(c.loop.AttachTo(surface), S_OK);
    }
    VARIANT_BOOL trimmed = VARIANT_TRUE;
    EXPECT_EQ(f.body->TrimSurfaceByLoops(&trimmed), S_OK);
    EXPECT_EQ(trimmed, VARIANT_FALSE);
    auto record = f.Record();
    EXPECT_FALSE(record.surfaces.back().trimmed);
    ASSERT_FALSE(record.refusals.empty());
    EXPECT_NE(record.refusals.back().find(c.reason), std::string::npos) << record.refusals.back();
}

HostLoop Gap()
{
    HostLoop loop;
    return loop.Line({0, 0, 0}, {1, 0, 0}).Line({1, 0, 0}, {1, 1, 0}).Line({1, 1, 0}, {0, 1, 0}).Line({0, 0.9, 0}, {0, 0, 0});
}
HostLoop Lifted()
{
    HostLoop loop;
    return loop.Line({0, 0, 1}, {1, 0, 1}).Line({1, 0, 1}, {1, 1, 1}).Line({1, 1, 1}, {0, 0, 1});
}
HostLoop Twisted()
{
    HostLoop loop;
    return loop.Line({0, 0, 0}, {1, 0, 0}).Line({1, 0, 0}, {1, 1, 1}).Line({1, 1, 1}, {0, 1, 0}).Line({0, 1, 0}, {0, 0, 0});
}
HostLoop BackAndForth()
{
    HostLoop loop;
    return loop.Line({0, 0, 0}, {1, 0, 0}).Line({1, 0, 0}, {0, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(TemporaryBody, TrimNotTaken,
                         ::testing::Values(TrimCase{"NoLoop", false, {}, false, "has no trimming loop"},
                                           TrimCase{"CurvesDoNotJoin", false, Gap(), true, "do not join end to end"},
                                           TrimCase{"LoopOffThePlane", false, Lifted(), true, "does not lie in the plane"},
                                           TrimCase{"LoopNotInOnePlane", true, Twisted(), true, "does not lie in one plane"},
                                           TrimCase{"LoopWithoutArea", false, BackAndForth(), true, "encloses no area"}),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// ---- failure injection ---------------------------------------------------------------------

struct Summary {
    size_t bodies = 0, surfaces = 0, loops = 0, ranges = 0, trimmed = 0, polygons = 0;
    int builds = 0;
    size_t builtBodies = 0;
    bool operator==(const Summary& o) const
    {
        return bodies == o.bodies && surfaces == o.surfaces && loops == o.loops && ranges == o.ranges &&
               trimmed == o.trimmed && polygons == o.polygons && builds == o.builds && builtBodies == o.builtBodies;
    }
};
std::ostream& operator<<(std::ostream& out, const Summary& s)
{
    return out << "bodies " << s.bodies << " surfaces " << s.surfaces << " loops " << s.loops << " ranges "
               << s.ranges << " trimmed " << s.trimmed << " polygons " << s.polygons << " builds " << s.builds
               << " built " << s.builtBodies;
}

// A whole building run: a NURBS surface bounded by its range, a plane trimmed by a loop, a
// triangle, the build. Each call goes on whatever the one before gave; results by operation.
Summary BuildingRun(IHostPartDoc* part, std::map<std::string, HRESULT>& results)
{
    {
        CComPtr<IHostBody> body;
        results["IHostPartDoc::CreateTemporaryBody"] = part->CreateTemporaryBody(&body);
        if (body) {
            CComPtr<IHostSurface> nurbs, plane;
            results["IHostBody::AddNurbsSurface"] = FlatRectangle(0, 1, 0, 1, 0).AddTo(body, &nurbs);
            const double range[4] = {0, 1, 0, 1};
            results["IHostBody::BoundSurfaceByRange"] = body->BoundSurfaceByRange(1, 1, range);
            results["IHostBody::AddPlaneSurface"] = AddPlane(body, plane);
            if (plane) results["IHostSurface::AttachTrimLoop"] = Square().AttachTo(plane);
            VARIANT_BOOL flag = VARIANT_FALSE;
            results["IHostBody::TrimSurfaceByLoops"] = body->TrimSurfaceByLoops(&flag);
            const double triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, normal[3] = {0, 0, 1};
            results["IHostBody::AddPlanarPolygonFace"] = body->AddPlanarPolygonFace(3, triangle, normal);
            long built = 0;
            results["IHostBody::BuildFromSurfaces"] = body->BuildFromSurfaces(&built);
        }
    }
    Summary s;
    auto records = TemporaryBodies(part);
    s.bodies = records.size();
    for (const auto& r : records) {
        s.surfaces += r.surfaces.size();
        s.polygons += r.polygons.size();
        s.builds += r.builds;
        for (const auto& surface : r.surfaces) {
            s.loops += surface.loops.size();
            s.ranges += surface.range ? 1 : 0;
            s.trimmed += surface.trimmed ? 1 : 0;
        }
    }
    CComPtr<IHostBodyEnum> bodies;
    EXPECT_EQ(part->EnumBodies(0, VARIANT_TRUE, &bodies), S_OK);
    s.builtBodies = BodyNames(bodies).size();
    return s;
}

struct InjectionCase {
    const char* operation;
    Summary expected;
};

class Injection : public ::testing::TestWithParam<std::tuple<InjectionCase, HRESULT>> {};

TEST_P(Injection, FailsTheOperationAndLeavesNoTrace)
{
    const auto& [c, result] = GetParam();
    const long before = LiveReferences();
    {
        CComPtr<IHostApp> app;
        ASSERT_EQ(CreateHostApp(&app), S_OK);
        CComPtr<IHostModelDoc> doc;
        ASSERT_EQ(OpenDocument(app, Parse(R"({"kind": "part"})"), &doc), S_OK);
        CComQIPtr<IHostPartDoc> part(doc);
        FailureScope scope;
        InjectFailure(c.operation, Failure{result});
        std::map<std::string, HRESULT> results;
        EXPECT_EQ(BuildingRun(part, results), c.expected);
        EXPECT_EQ(results[c.operation], result);
    }
    EXPECT_EQ(LiveReferences(), before);
}

TEST(TemporaryBody, AWholeRunWithoutFailuresBuildsOneBody)
{
    TemporaryBodyFixture f;  // only for a part: the run makes its own temporary body
    std::map<std::string, HRESULT> results;
    Summary expected{2, 2, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(BuildingRun(f.part, results), expected);
    for (const auto& [operation, hr] : results) EXPECT_EQ(hr, S_OK) << operation;
}

INSTANTIATE_TEST_SUITE_P(
    TemporaryBody, Injection,
    ::testing::Combine(
        ::testing::Values(InjectionCase{"IHostPartDoc::CreateTemporaryBody", {0, 0, 0, 0, 0, 0, 0, 0}},
                          // The range then finds no surface; the trim acts on the plane.
                          InjectionCase{"IHostBody::AddNurbsSurface", {1, 1, 1, 0, 1, 1, 1, 1}},
                          // No loop is attached; the trim acts on the NURBS surface, which has none.
                          InjectionCase{"IHostBody::AddPlaneSurface", {1, 1, 0, 1, 0, 1, 1, 1}},
                          InjectionCase{"IHostSurface::AttachTrimLoop", {1, 2, 0, 1, 0, 1, 1, 1}},
                          InjectionCase{"IHostBody::BoundSurfaceByRange", {1, 2, 1, 0, 1, 1, 1, 1}},
                          InjectionCase{"IHostBody::TrimSurfaceByLoops", {1, 2, 1, 1, 0, 1, 1, 1}},
                          InjectionCase{"IHostBody::AddPlanarPolygonFace", {1, 2, 1, 1, 1, 0, 1, 1}},
                          InjectionCase{"IHostBody::BuildFromSurfaces", {1, 2, 1, 1, 1, 1, 0, 0}}),
        ::testing::Values(S_FALSE, E_FAIL)),
    [](const ::testing::TestParamInfo<std::tuple<InjectionCase, HRESULT>>& info) {
        std::string name = std::get<0>(info.param).operation;
        name = name.substr(name.find("::") + 2);
        return name + (std::get<1>(info.param) == S_FALSE ? "_SFalse" : "_EFail");
    });

}  // namespace
