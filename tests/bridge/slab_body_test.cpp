// A host body from one surface, closed into a slab below it: the faces, their planes and
// loops as the host receives them, the order of the faces, failures.
#include <algorithm>
#include <cmath>
#include <limits>

#include "builder_test_support.h"

using namespace bridge_test;

namespace
{
using Point = std::array<double, 3>;
// A curve of a loop by its end points.
struct Ends {
    Point from, to;
};

// A NURBS surface from rows of control points, rows[u][v], clamped knots 0 .. 1 in each
// direction (order = count, a Bezier patch).
ON_NurbsSurface BezierPatch(const std::vector<std::vector<Point>>& rows)
{
    const int uCount = static_cast<int>(rows.size()), vCount = static_cast<int>(rows[0].size());
    ON_NurbsSurface srf(3, false, uCount, vCount, uCount, vCount);
    for (int dir = 0; dir < 2; ++dir) {
        const int order = srf.Order(dir);
        for (int k = 0; k < srf.KnotCount(dir); ++k)
            srf.SetKnot(dir, k, k < order - 1 ? 0.0 : 1.0);
    }
    for (int u = 0; u < uCount; ++u)
        for (int v = 0; v < vCount; ++v)
            srf.SetCV(u, v, ON_3dPoint(rows[u][v][0], rows[u][v][1], rows[u][v][2]));
    return srf;
}

// The 10 x 10 square at z = 5, u along +x, v along +y.
ON_NurbsSurface FlatSquare()
{
    return BezierPatch({{{0, 0, 5}, {0, 10, 5}}, {{10, 0, 5}, {10, 10, 5}}});
}

// A height field over the same square: quadratic along x (high in the middle), rising along y.
ON_NurbsSurface CurvedField()
{
    return BezierPatch({{{0, 0, 4}, {0, 10, 6}}, {{5, 0, 8}, {5, 10, 10}}, {{10, 0, 4}, {10, 10, 6}}});
}

// The square as a plane surface: world XY moved to z = 5, extents 0 .. 10, domain 0 .. 1.
ON_PlaneSurface FlatPlane()
{
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)));
    plane.SetExtents(0, ON_Interval(0, 10));
    plane.SetExtents(1, ON_Interval(0, 10));
    return plane;
}

// The points of a loop's curve i.
std::vector<Point> CurvePoints(const hostsim::RecordedTrimLoop& loop, size_t curve)
{
    return loop.curves.at(curve).points;
}

// A trimmed plane face: its plane and the end points of its four curves, in loop order.
void ExpectPlaneFace(const hostsim::RecordedSurface& s, const Point& root, const Point& normal,
                     const std::array<Ends, 4>& curves)
{
    EXPECT_EQ(hostsim::RecordedSurface::Type::Plane, s.type);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(root[k], s.rootPoint[k]) << k;
        EXPECT_DOUBLE_EQ(normal[k], s.normal[k]) << k;
    }
    EXPECT_TRUE(s.trimmed);
    EXPECT_FALSE(s.range);
    ASSERT_EQ(1u, s.loops.size());
    ASSERT_EQ(4u, s.loops[0].curves.size());
    std::vector<int> dimensions;
    for (const hostsim::RecordedCurve& curve : s.loops[0].curves)
        dimensions.push_back(curve.dimension);
    EXPECT_EQ((std::vector<int>{-3, 3, 3, 3}), dimensions);
    for (size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(testing::Message() << "curve " << c);
        const std::vector<Point> points = CurvePoints(s.loops[0], c);
        ASSERT_GE(points.size(), 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(curves[c].from[k], points.front()[k], 1e-12) << k;
            EXPECT_NEAR(curves[c].to[k], points.back()[k], 1e-12) << k;
        }
    }
}

// A NURBS face bounded by its domain, its control points as given (u fastest).
void ExpectNurbsFace(const hostsim::RecordedSurface& s, const std::vector<double>& points)
{
    EXPECT_EQ(hostsim::RecordedSurface::Type::Nurbs, s.type);
    ASSERT_TRUE(s.range);
    EXPECT_EQ((std::array<double, 4>{0, 1, 0, 1}), *s.range);
    EXPECT_TRUE(s.loops.empty());
    std::vector<double> received;  // u fastest
    for (int v = 0; v < s.vCount; ++v)
        for (int u = 0; u < s.uCount; ++u)
            received.insert(received.end(), s.points.at(u).at(v).begin(), s.points.at(u).at(v).end());
    ASSERT_EQ(points.size(), received.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(points[i], received[i], 1e-12) << i;
}

const Point K0{0, 0, 5}, K1{10, 0, 5}, K2{10, 10, 5}, K3{0, 10, 5};
const Point L0{0, 0, 3}, L1{10, 0, 3}, L2{10, 10, 3}, L3{0, 10, 3};

// The four side faces of the square slab from z = 3 to 5, in the order the host gets them.
void ExpectSquareSides(const std::vector<hostsim::RecordedSurface>& s)
{
    const Ends v0{K0, L0}, v1{K1, L1}, v2{K2, L2}, v3{K3, L3};
    ExpectPlaneFace(s.at(1), K0, {0, -1, 0}, {Ends{K0, K1}, v0, Ends{L0, L1}, v1});
    ExpectPlaneFace(s.at(2), K1, {1, 0, 0}, {Ends{K1, K2}, v1, Ends{L1, L2}, v2});
    ExpectPlaneFace(s.at(3), K3, {0, 1, 0}, {Ends{K3, K2}, v2, Ends{L3, L2}, v3});
    ExpectPlaneFace(s.at(4), K0, {-1, 0, 0}, {Ends{K0, K3}, v3, Ends{L0, L3}, v0});
}

const std::vector<std::string> TopOnly = {"IHostPartDoc::CreateTemporaryBody", "IHostBody::AddNurbsSurface",
                                          "IHostBody::BoundSurfaceByRange", "IHostBody::BuildFromSurfaces"};

class SlabBody : public BuilderTest
{
protected:
    int Build(const ON_Surface& srf, double thickness, int flatBottom, double scale = 1.0)
    {
        return Released([&] { return TVRSWON::BuildBodyFromSurface(part, srf, thickness, flatBottom, scale); });
    }
    int AddFaces(const ON_Surface& srf, double thickness, int flatBottom)
    {
        CComPtr<IHostBody> body = TemporaryBody();
        return Released([&] { return TVRSWON::AddThicknessFaces(body, srf, thickness, flatBottom, 1.0); });
    }
};

class SlabBottomMode : public SlabBody, public ::testing::WithParamInterface<int>
{
};
}

TEST_P(SlabBottomMode, FlatSquareGivesTheBoxFromThreeToFiveInFaceOrder)
{
    const int flatBottom = GetParam();
    TVRSWON::SetLastErrorText(L"earlier");
    ASSERT_EQ(1, Build(FlatSquare(), 2.0, flatBottom));
    EXPECT_EQ(CString(L"earlier"), TVRSWON::GetLastErrorText());

    const hostsim::TemporaryBodyRecord body = Received();
    EXPECT_EQ(1, body.builds);
    ASSERT_EQ(6u, body.surfaces.size());
    ExpectNurbsFace(body.surfaces[0], {0, 0, 5, 10, 0, 5, 0, 10, 5, 10, 10, 5});
    ExpectSquareSides(body.surfaces);
    if (flatBottom)
        ExpectPlaneFace(body.surfaces[5], L0, {0, 0, -1},
                        {Ends{L0, L1}, Ends{L1, L2}, Ends{L3, L2}, Ends{L0, L3}});
    else
        ExpectNurbsFace(body.surfaces[5], {0, 0, 3, 10, 0, 3, 0, 10, 3, 10, 10, 3});

    const std::string bottom = flatBottom ? "IHostBody::AddPlaneSurface" : "IHostBody::AddNurbsSurface";
    const std::vector<std::string> side = {"IHostBody::AddPlaneSurface", "IHostSurface::AttachTrimLoop",
                                           "IHostBody::TrimSurfaceByLoops"};
    const std::vector<std::string> last =
        flatBottom ? side : std::vector<std::string>{"IHostBody::AddNurbsSurface", "IHostBody::BoundSurfaceByRange"};
    EXPECT_EQ(Joined({{"IHostPartDoc::CreateTemporaryBody", "IHostBody::AddNurbsSurface",
                       "IHostBody::BoundSurfaceByRange"},
                      side, side, side, side, last, {"IHostBody::BuildFromSurfaces"}}),
              Operations());
}

INSTANTIATE_TEST_SUITE_P(Bottoms, SlabBottomMode, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "LevelBottom" : "MovedBottom");
                         });

TEST_F(SlabBody, ScaleReachesEveryPointButNotTheNormals)
{
    ASSERT_EQ(1, Build(FlatSquare(), 2.0, 1, 0.5));
    const hostsim::TemporaryBodyRecord body = Received();
    ASSERT_EQ(6u, body.surfaces.size());
    ExpectPlaneFace(body.surfaces[5], {0, 0, 1.5}, {0, 0, -1},
                    {Ends{{0, 0, 1.5}, {5, 0, 1.5}}, Ends{{5, 0, 1.5}, {5, 5, 1.5}}, Ends{{0, 5, 1.5}, {5, 5, 1.5}},
                     Ends{{0, 0, 1.5}, {0, 5, 1.5}}});
}

TEST_F(SlabBody, LevelBottomIsStraightAtLowestPointLessThicknessSidesReachDown)
{
    ASSERT_EQ(1, AddFaces(CurvedField(), 1.0, 1));
    const hostsim::TemporaryBodyRecord body = Received(0);
    ASSERT_EQ(5u, body.surfaces.size());
    // The lowest point of the control points is z = 4: the bottom lies at 3.
    const Point c0{0, 0, 4}, c1{10, 0, 4}, c2{10, 10, 6}, c3{0, 10, 6};
    const Point b0{0, 0, 3}, b1{10, 0, 3}, b2{10, 10, 3}, b3{0, 10, 3};
    const Ends v0{c0, b0}, v1{c1, b1}, v2{c2, b2}, v3{c3, b3};
    ExpectPlaneFace(body.surfaces[0], c0, {0, -1, 0}, {Ends{c0, c1}, v0, Ends{b0, b1}, v1});
    ExpectPlaneFace(body.surfaces[1], c1, {1, 0, 0}, {Ends{c1, c2}, v1, Ends{b1, b2}, v2});
    ExpectPlaneFace(body.surfaces[2], c3, {0, 1, 0}, {Ends{c3, c2}, v2, Ends{b3, b2}, v3});
    ExpectPlaneFace(body.surfaces[3], c0, {-1, 0, 0}, {Ends{c0, c3}, v3, Ends{b0, b3}, v0});
    ExpectPlaneFace(body.surfaces[4], b0, {0, 0, -1}, {Ends{b0, b1}, Ends{b1, b2}, Ends{b3, b2}, Ends{b0, b3}});
    // The top edge along x keeps its three points; every bottom edge is a straight line.
    EXPECT_EQ(3u, body.surfaces[0].loops[0].curves[0].points.size());
    for (const hostsim::RecordedCurve& edge : body.surfaces[4].loops[0].curves)
        EXPECT_EQ(2, edge.order);
}

TEST_F(SlabBody, MovedBottomFollowsTheSurfaceSidesAreBandsOfTheThickness)
{
    ASSERT_EQ(1, AddFaces(CurvedField(), 1.0, 0));
    const hostsim::TemporaryBodyRecord body = Received(0);
    ASSERT_EQ(5u, body.surfaces.size());
    for (size_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const hostsim::RecordedTrimLoop& loop = body.surfaces[f].loops.at(0);
        // Top and bottom edges have the same points one unit apart; the verticals are one long.
        const std::vector<Point> top = CurvePoints(loop, 0), bottom = CurvePoints(loop, 2);
        ASSERT_EQ(top.size(), bottom.size());
        for (size_t i = 0; i < top.size(); ++i)
            EXPECT_EQ((Point{top[i][0], top[i][1], top[i][2] - 1.0}), bottom[i]);
        for (size_t c : {1u, 3u}) {
            const std::vector<Point> vertical = CurvePoints(loop, c);
            EXPECT_EQ(vertical.front()[2] - 1.0, vertical.back()[2]);
        }
    }
    ExpectNurbsFace(body.surfaces[4], {0, 0, 3, 5, 0, 7, 10, 0, 3, 0, 10, 5, 5, 10, 9, 10, 10, 5});
}

TEST_F(SlabBody, PlaneSurfaceMovedBottomIsItsNurbsForm)
{
    ASSERT_EQ(1, Build(FlatPlane(), 2.0, 0));
    const hostsim::TemporaryBodyRecord body = Received();
    ASSERT_EQ(6u, body.surfaces.size());
    EXPECT_EQ(hostsim::RecordedSurface::Type::Plane, body.surfaces[0].type);
    ExpectSquareSides(body.surfaces);
    ExpectNurbsFace(body.surfaces[5], {0, 0, 3, 10, 0, 3, 0, 10, 3, 10, 10, 3});
}

// Thicknesses that add no faces: the body is the top surface alone.
class SlabWithoutThickness : public SlabBody, public ::testing::WithParamInterface<double>
{
};

TEST_P(SlabWithoutThickness, BuildsTheTopSurfaceAlone)
{
    ASSERT_EQ(1, Build(FlatSquare(), GetParam(), 1));
    EXPECT_EQ(TopOnly, Operations());
    EXPECT_EQ(1u, Received().surfaces.size());
}

INSTANTIATE_TEST_SUITE_P(Thicknesses, SlabWithoutThickness,
                         ::testing::Values(0.0, -1.0, std::numeric_limits<double>::quiet_NaN()));

// Host failures and what follows them.
struct SlabFailureCase {
    const char* what;
    std::vector<std::pair<const char*, hostsim::Failure>> failures;
    int result;
    const wchar_t* text;
    size_t surfaces;  // in the temporary body
    long buildCalls;  // the build step asked for
};
void PrintTo(const SlabFailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class SlabFailure : public SlabBody, public ::testing::WithParamInterface<SlabFailureCase>
{
};

TEST_P(SlabFailure, ReportsAndReleasesTheBody)
{
    const SlabFailureCase& c = GetParam();
    hostsim::FailureScope scope;
    for (const auto& failure : c.failures)
        hostsim::InjectFailure(failure.first, failure.second);
    TVRSWON::SetLastErrorText(L"earlier");
    EXPECT_EQ(c.result, Build(FlatSquare(), 2.0, 1));
    EXPECT_EQ(CString(c.text), TVRSWON::GetLastErrorText());
    const auto bodies = hostsim::TemporaryBodies(doc);
    EXPECT_EQ(c.surfaces, bodies.empty() ? 0u : bodies[0].surfaces.size());
    const std::vector<std::string> operations = Operations();
    EXPECT_EQ(c.buildCalls, std::count(operations.begin(), operations.end(), "IHostBody::BuildFromSurfaces"));
}

INSTANTIATE_TEST_SUITE_P(
    Host, SlabFailure,
    ::testing::Values(
        SlabFailureCase{"NoTemporaryBody", {{"IHostPartDoc::CreateTemporaryBody", {E_FAIL}}}, 0,
                        L"Unable to create new body", 0, 0},
        SlabFailureCase{"TemporaryBodyFalse", {{"IHostPartDoc::CreateTemporaryBody", {S_FALSE}}}, 0,
                        L"Unable to create new body", 0, 0},
        SlabFailureCase{"TemporaryBodySuccessWithoutBody", {{"IHostPartDoc::CreateTemporaryBody", {S_OK}}}, 0,
                        L"Unable to create new body", 0, 0},
        // The top surface refused: no build.
        SlabFailureCase{"TopNotBounded", {{"IHostBody::BoundSurfaceByRange", {E_FAIL}}}, 0,
                        L"Unable to create bounded surface", 1, 0},
        SlabFailureCase{"BuildFalse", {{"IHostBody::BuildFromSurfaces", {S_FALSE}}}, 0,
                        L"Unable to create body from surface", 6, 1},
        // The second side refused: the top and the first side stay, the build follows, and its
        // success leaves the side's text.
        SlabFailureCase{"SecondSideRefused", {{"IHostBody::AddPlaneSurface", {E_FAIL, 1, 1}}}, 1,
                        L"Unable to create plane surface", 2, 1},
        SlabFailureCase{"SecondSideRefusedBuildFails",
                        {{"IHostBody::AddPlaneSurface", {E_FAIL, 1, 1}}, {"IHostBody::BuildFromSurfaces", {E_FAIL}}},
                        0, L"Unable to create body from surface", 2, 1},
        // The level bottom's trimming refused after four sides were trimmed.
        SlabFailureCase{"BottomNotTrimmed", {{"IHostBody::TrimSurfaceByLoops", {E_FAIL, 4, 1}}}, 1,
                        L"Unable to create trimmed surface", 6, 1}),
    [](const ::testing::TestParamInfo<SlabFailureCase>& info) { return std::string(info.param.what); });

namespace
{
// A plane surface that gives no iso-curve along v.
class NoVerticalIsoCurves : public ON_PlaneSurface
{
public:
    explicit NoVerticalIsoCurves(const ON_PlaneSurface& plane) : ON_PlaneSurface(plane) {}
    ON_Curve* IsoCurve(int dir, double c) const override { return dir == 1 ? nullptr : ON_PlaneSurface::IsoCurve(dir, c); }
};

// A plane surface without a NURBS form.
class NoNurbsForm : public ON_PlaneSurface
{
public:
    explicit NoNurbsForm(const ON_PlaneSurface& plane) : ON_PlaneSurface(plane) {}
    int GetNurbForm(ON_NurbsSurface&, double = 0.0) const override { return 0; }
};
}

TEST_F(SlabBody, MissingBoundaryCurveAddsNoFace)
{
    const NoVerticalIsoCurves srf(FlatPlane());
    for (int flatBottom : {1, 0}) {
        SCOPED_TRACE(flatBottom);
        TVRSWON::SetLastErrorText(L"earlier");
        EXPECT_EQ(0, AddFaces(srf, 2.0, flatBottom));
        EXPECT_EQ(CString(L"earlier"), TVRSWON::GetLastErrorText());
        EXPECT_TRUE(hostsim::CallLog().empty());
    }
}

TEST_F(SlabBody, MovedBottomWithoutNurbsFormAddsNoFace)
{
    // Four walls without a floor would leave the slab open below.
    const NoNurbsForm srf(FlatPlane());
    TVRSWON::SetLastErrorText(L"earlier");
    EXPECT_EQ(0, AddFaces(srf, 2.0, 0));
    EXPECT_EQ(CString(L"earlier"), TVRSWON::GetLastErrorText());
    EXPECT_TRUE(hostsim::CallLog().empty());
    EXPECT_TRUE(Received().surfaces.empty());

    // The level bottom needs no NURBS form: all five faces.
    EXPECT_EQ(1, AddFaces(srf, 2.0, 1));
}
