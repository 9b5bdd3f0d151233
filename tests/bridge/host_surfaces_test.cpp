// Host surfaces of a temporary body from openNURBS surfaces: the arrays the host receives,
// bounding and trimming, failures.
#include "builder_test_support.h"

using namespace bridge_test;

namespace
{
constexpr int UOrder = 3, VOrder = 4, UCount = 4, VCount = 5;

// A weight that divides exactly: 2 for even u + v, 4 for odd.
double WeightAt(int u, int v)
{
    // Powers of two keep w * p / w exact in floating point, so the rational cases can compare the
    // recovered Euclidean points with EXPECT_EQ.
    return (u + v) % 2 ? 4.0 : 2.0;
}

// Control point (u, v) of the grid surface, in Euclidean form.
ON_3dPoint GridPoint(int u, int v)
{
    // The x coordinate differs for each u and y for each v, so no two control points are alike and
    // a point sent to the wrong slot fails its comparison.
    return ON_3dPoint(u + 0.5, 10.0 * v, u * v - 3.0);
}

// Orders 3 (u) and 4 (v), 4 x 5 control points, clamped knots 0, 0, 1, 2, 2 in u and
// 0, 0, 0, 1, 2, 2, 2 in v; homogeneous points when rational.
ON_NurbsSurface GridSurface(bool rational)
{
    // Dimension 3; with the rational flag openNURBS stores four doubles per control point.
    ON_NurbsSurface srf(3, rational, UOrder, VOrder, UCount, VCount);
    // openNURBS keeps order + count - 2 knots per direction, 5 in u and 7 in v; both domains run 0
    // to 2, which is the range later expected at the host.
    const double uKnots[] = {0, 0, 1, 2, 2}, vKnots[] = {0, 0, 0, 1, 2, 2, 2};
    for (int k = 0; k < 5; ++k)
        srf.SetKnot(0, k, uKnots[k]);
    for (int k = 0; k < 7; ++k)
        srf.SetKnot(1, k, vKnots[k]);
    for (int u = 0; u < UCount; ++u) {
        for (int v = 0; v < VCount; ++v) {
            const ON_3dPoint p = GridPoint(u, v);
            if (rational) {
                const double w = WeightAt(u, v);
                // Rational points are stored homogeneous, as (w x, w y, w z, w), so getting
                // GridPoint back needs a division by w.
                srf.SetCV(u, v, ON_4dPoint(w * p.x, w * p.y, w * p.z, w));
            } else {
                srf.SetCV(u, v, p);
            }
        }
    }
    return srf;
}

// A curve of the given dimension and order through the points as control points; weights
// (homogeneous storage) when given.
ON_NurbsCurve Curve(int dimension, int order, const std::vector<ON_3dPoint>& points, const std::vector<double>& knots,
                    const std::vector<double>& weights = {})
{
    // An empty weight list makes a non-rational curve; otherwise weights must have one entry per
    // point, since weights[i] is read for each i.
    ON_NurbsCurve curve(dimension, !weights.empty(), order, static_cast<int>(points.size()));
    // Knots are given in the openNURBS count, order + count - 2.
    for (size_t k = 0; k < knots.size(); ++k)
        curve.SetKnot(static_cast<int>(k), knots[k]);
    for (size_t i = 0; i < points.size(); ++i) {
        if (weights.empty()) {
            curve.SetCV(static_cast<int>(i), points[i]);
        } else {
            const double w = weights[i];
            curve.SetCV(static_cast<int>(i), ON_4dPoint(w * points[i].x, w * points[i].y, w * points[i].z, w));
        }
    }
    return curve;
}

ON_NurbsCurve Segment(const ON_3dPoint& a, const ON_3dPoint& b)
{
    // Order 2 with knots 0 and 1: a straight line from a to b over the domain 0 to 1.
    return Curve(3, 2, {a, b}, {0, 1});
}

ON_ClassArray<ON_NurbsCurve> Loop(std::initializer_list<ON_NurbsCurve> curves)
{
    ON_ClassArray<ON_NurbsCurve> loop;
    for (const ON_NurbsCurve& c : curves)
        loop.Append(c);
    return loop;
}

// The unit square of the plane z = 0 as a loop of four segments.
ON_ClassArray<ON_NurbsCurve> SquareLoop()
{
    // Each segment starts where the previous one ends, and the fourth ends at the origin, so the
    // loop is closed.
    return Loop({Segment({0, 0, 0}, {1, 0, 0}), Segment({1, 0, 0}, {1, 1, 0}), Segment({1, 1, 0}, {0, 1, 0}),
                 Segment({0, 1, 0}, {0, 0, 0})});
}

// The plane through (1, 2, 3) with normal (3, 0, 4), domain 0 to 10 in u and -5 to 5 in v.
ON_PlaneSurface TiltedPlane()
{
    // The normal (3, 0, 4) has length 5, so the unit normal the host should get is (0.6, 0, 0.8).
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(3, 0, 4)));
    // These domains match no NURBS knot range, so the host range 0, 10, -5, 5 expected for the
    // plane can only come from here.
    plane.SetDomain(0, 0, 10);
    plane.SetDomain(1, -5, 5);
    return plane;
}

// The plane z = 0 with the same domain, in which SquareLoop lies.
ON_PlaneSurface FloorPlane()
{
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    plane.SetDomain(0, 0, 10);
    plane.SetDomain(1, -5, 5);
    return plane;
}

// A surface of a kind the host cannot take.
class OtherSurface : public ON_Surface
{
public:
    // It reports itself valid and evaluates to (u, v, 0) over 0 to 1 in both directions, so any
    // refusal comes from its kind and not from invalid data.
    ON_Surface* DuplicateSurface() const override { return new OtherSurface(*this); }
    ON_Interval Domain(int) const override { return ON_Interval(0, 1); }
    bool EvPoint(double u, double v, ON_3dPoint& point) const override
    {
        point = ON_3dPoint(u, v, 0);
        return true;
    }
    bool IsValid(ON_TextLog* = nullptr) const override { return true; }
};

class HostSurfaces : public BuilderTest
{
protected:
    // Every surface goes to the fixture's temporary body; scale is passed through so parameterized
    // cases can vary it.
    int Add(const ON_Surface& srf, const ON_ClassArray<ON_NurbsCurve>& loop, double scale = 1.0)
    {
        return Released([&] { return TVRSWON::AddSurfaceToBody(body, srf, loop, scale); });
    }

    void SetUp() override
    {
        BuilderTest::SetUp();
        // Each test gets its own temporary body, so surfaces recorded by Received() come only from
        // that test.
        body = TemporaryBody();
    }
    void TearDown() override
    {
        // The fixture's reference is dropped before the base teardown runs.
        body.Release();
        BuilderTest::TearDown();
    }

    CComPtr<IHostBody> body;
};

struct NurbsCase {
    const char* what;
    bool rational;
    double scale;
};
// Gives googletest a readable case name in failure output instead of a byte dump of the struct.
void PrintTo(const NurbsCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostNurbsSurface : public HostSurfaces, public ::testing::WithParamInterface<NurbsCase>
{
};
}

TEST_P(HostNurbsSurface, BlockKnotsAndEuclideanPointsUFastestKnotsAndRangeUnscaled)
{
    const NurbsCase& c = GetParam();
    // A success must leave this earlier error text untouched, which is checked after the call.
    TVRSWON::SetLastErrorText(L"earlier");
    // With an empty loop the surface is bounded by its parameter range rather than trimmed.
    ASSERT_EQ(1, Add(GridSurface(c.rational), {}, c.scale));
    EXPECT_EQ(CString(L"earlier"), TVRSWON::GetLastErrorText());
    EXPECT_EQ((std::vector<std::string>{"IHostBody::AddNurbsSurface", "IHostBody::BoundSurfaceByRange"}), Operations());

    // The arrays exactly as the host got them.
    const std::vector<std::vector<double>> arguments = LoggedNumbers(0);
    ASSERT_EQ(4u, arguments.size());
    // Compared with the periodic test, the first two values are the orders in u and v and the next
    // two the point counts in v and then u; the rational surface gives the same block as the plain
    // one.
    EXPECT_EQ((std::vector<double>{3, 4, 5, 4, 0, 0, 3, 0}), arguments[0]);
    // The u knots 0, 0, 1, 2, 2 with each end knot written once more, giving order + count = 7
    // values.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1, 2, 2, 2}), arguments[1]);
    // The v knots grow the same way, from 7 to 4 + 5 = 9 values.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}), arguments[2]);
    const std::vector<double>& points = arguments[3];
    ASSERT_EQ(60u, points.size());
    for (int v = 0; v < VCount; ++v) {
        for (int u = 0; u < UCount; ++u) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            const ON_3dPoint p = GridPoint(u, v);
            // Points go u fastest, three doubles each: point (u 1, v 2) starts at 3 * (4 * 2 + 1)
            // = 27.
            const size_t at = 3 * (4 * v + u);
            // Exact equality holds only if each host coordinate is the Euclidean coordinate times
            // the scale with no further rounding.
            EXPECT_EQ(p.x * c.scale, points[at]);
            EXPECT_EQ(p.y * c.scale, points[at + 1]);
            EXPECT_EQ(p.z * c.scale, points[at + 2]);
        }
    }

    const hostsim::TemporaryBodyRecord received = Received();
    ASSERT_EQ(1u, received.surfaces.size());
    const hostsim::RecordedSurface& s = received.surfaces[0];
    EXPECT_EQ(hostsim::RecordedSurface::Type::Nurbs, s.type);
    ASSERT_TRUE(s.range);
    // The range is the knot domain, 0 to 2 in u and v, and is not scaled even when the points are.
    EXPECT_EQ((std::array<double, 4>{0, 2, 0, 2}), *s.range);
    EXPECT_TRUE(s.loops.empty());
}

INSTANTIATE_TEST_SUITE_P(Surfaces, HostNurbsSurface,
                         ::testing::Values(NurbsCase{"Plain", false, 1.0}, NurbsCase{"RationalNoWeights", true, 1.0},
                                           NurbsCase{"ScaledByAThousandth", false, 0.001},
                                           NurbsCase{"RationalScaled", true, 0.001}),
                         [](const ::testing::TestParamInfo<NurbsCase>& info) { return std::string(info.param.what); });

TEST_F(HostSurfaces, PeriodicDirectionsAreFlaggedInTheBlock)
{
    // Periodic in u: order 3, six points whose last two repeat the first two, uniform knots.
    ON_NurbsSurface srf(3, false, 3, 2, 6, 2);
    // Uniform knots -1 to 5 make 3 + 6 - 2 = 7 values; with the last two points repeating the
    // first two, IsPeriodic(0) holds, as asserted below.
    const double uKnots[] = {-1, 0, 1, 2, 3, 4, 5};
    for (int k = 0; k < 7; ++k)
        srf.SetKnot(0, k, uKnots[k]);
    srf.SetKnot(1, 0, 0);
    srf.SetKnot(1, 1, 1);
    const ON_3dPoint ring[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (int u = 0; u < 6; ++u)
        for (int v = 0; v < 2; ++v)
            srf.SetCV(u, v, ring[u % 4] + ON_3dVector(0, 0, v));
    ASSERT_TRUE(srf.IsPeriodic(0));
    ASSERT_EQ(1, Add(srf, {}));
    // Orders 3 and 2, counts 2 in v and 6 in u, then 1 for the periodic u direction and 0 for v.
    EXPECT_EQ((std::vector<double>{3, 2, 2, 6, 1, 0, 3, 0}), LoggedNumbers(0).at(0));
}

struct PlaneCase {
    const char* what;
    double scale;
    std::array<double, 3> root;
};
void PrintTo(const PlaneCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostPlaneSurface : public HostSurfaces, public ::testing::WithParamInterface<PlaneCase>
{
};

TEST_P(HostPlaneSurface, RootPointScaledNormalAndRangeNot)
{
    const PlaneCase& c = GetParam();
    // No loop is given, so the plane is bounded by its domain.
    ASSERT_EQ(1, Add(TiltedPlane(), {}, c.scale));
    EXPECT_EQ((std::vector<std::string>{"IHostBody::AddPlaneSurface", "IHostBody::BoundSurfaceByRange"}), Operations());
    const hostsim::RecordedSurface s = Received().surfaces.at(0);
    EXPECT_EQ(hostsim::RecordedSurface::Type::Plane, s.type);
    // Only the root point is multiplied by the scale; the unit normal, (3, 0, 4) / 5, and the
    // domain range are the same in both cases.
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(c.root[k], s.rootPoint[k]);
    EXPECT_DOUBLE_EQ(0.6, s.normal[0]);
    EXPECT_DOUBLE_EQ(0.0, s.normal[1]);
    EXPECT_DOUBLE_EQ(0.8, s.normal[2]);
    ASSERT_TRUE(s.range);
    // The plane's domain as set in TiltedPlane, not scaled.
    EXPECT_EQ((std::array<double, 4>{0, 10, -5, 5}), *s.range);
}

// The scaled root is (1, 2, 3) times 0.001; those products are not exact, so the test compares
// them with EXPECT_DOUBLE_EQ.
INSTANTIATE_TEST_SUITE_P(Surfaces, HostPlaneSurface,
                         ::testing::Values(PlaneCase{"Unscaled", 1.0, {1, 2, 3}},
                                           PlaneCase{"ScaledByAThousandth", 0.001, {0.001, 0.002, 0.003}}),
                         [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.what); });

// Loops and the arrays the host receives for them.
struct LoopArrays {
    // One entry per curve in loop order for the first five arrays; knots and points are
    // concatenated over all curves in that same order.
    std::vector<double> orders, dimensions, periodic, knotCounts, pointCounts, knots, points;
};
struct LoopCase {
    const char* what;
    std::vector<ON_NurbsCurve> curves;
    double scale;
    LoopArrays expected;
};
void PrintTo(const LoopCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostTrimLoop : public HostSurfaces, public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P(HostTrimLoop, ArraysInLoopOrderFirstDimensionNegativeNullLastArgument)
{
    const LoopCase& c = GetParam();
    ON_ClassArray<ON_NurbsCurve> loop;
    for (const ON_NurbsCurve& curve : c.curves)
        loop.Append(curve);
    CComPtr<IHostSurface> surface;
    // The plane surface is made directly so AddTrimLoopToSurface can be called on its own;
    // clearing the log leaves only the loop's host call to inspect.
    ASSERT_EQ(1, TVRSWON::CreateHostPlaneSurface(body, &surface, TiltedPlane(), 1.0));
    hostsim::ClearCallLog();
    ASSERT_EQ(1, Released([&] { return TVRSWON::AddTrimLoopToSurface(&surface, loop, c.scale); }));

    ASSERT_EQ(std::vector<std::string>{"IHostSurface::AttachTrimLoop"}, Operations());
    const std::vector<std::string> raw = LoggedArguments(hostsim::CallLog()[0]);
    // AttachTrimLoop takes nine arguments, and the last, an IUnknown, is expected to be passed as
    // null.
    ASSERT_EQ(9u, raw.size());
    EXPECT_EQ("NULL", raw[8]);
    const std::vector<std::vector<double>> got = LoggedNumbers(0);
    // The first array holds a single value, the number of curves.
    EXPECT_EQ(std::vector<double>{static_cast<double>(c.curves.size())}, got[0]);
    EXPECT_EQ(c.expected.orders, got[1]);
    EXPECT_EQ(c.expected.dimensions, got[2]);
    EXPECT_EQ(c.expected.periodic, got[3]);
    EXPECT_EQ(c.expected.knotCounts, got[4]);
    EXPECT_EQ(c.expected.pointCounts, got[5]);
    EXPECT_EQ(c.expected.knots, got[6]);
    EXPECT_EQ(c.expected.points, got[7]);
    EXPECT_EQ(1u, Received().surfaces.at(0).loops.size());
}

// For three curves, orders 2, 2 and 4 give knot counts 4, 4 and 9 (order + count); the first
// curve's dimension is sent as -3 and the others as 3; knots 0, 1 become 0, 0, 1, 1. In the
// rational case (1000, 1000, 0) of weight 0.5 is stored as (500, 500, 0, 0.5) and arrives as (1,
// 1, 0). The periodic curve is flagged 1, and its knots -1 to 5 gain one more -1 and 5.
INSTANTIATE_TEST_SUITE_P(
    Loops, HostTrimLoop,
    ::testing::Values(
        LoopCase{"OneCurve",
                 {Segment({1, 2, 3}, {4, 5, 6})},
                 1.0,
                 {{2}, {-3}, {0}, {4}, {2}, {0, 0, 1, 1}, {1, 2, 3, 4, 5, 6}}},
        LoopCase{"ThreeCurvesOfOrdersTwoTwoFour",
                 {Segment({0, 0, 0}, {4, 0, 0}), Segment({4, 0, 0}, {4, 4, 0}),
                  Curve(3, 4, {{4, 4, 0}, {3, 5, 0}, {2, 5, 0}, {1, 3, 0}, {0, 0, 0}}, {0, 0, 0, 1, 2, 2, 2})},
                 1.0,
                 {{2, 2, 4},
                  {-3, 3, 3},
                  {0, 0, 0},
                  {4, 4, 9},
                  {2, 2, 5},
                  {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 2, 2, 2, 2},
                  {0, 0, 0, 4, 0, 0, 4, 0, 0, 4, 4, 0, 4, 4, 0, 3, 5, 0, 2, 5, 0, 1, 3, 0, 0, 0, 0}}},
        // A plane curve has no z: the host gets 0.
        LoopCase{"TwoDimensionalCurveGivesZeroZ",
                 {Curve(2, 2, {{1, 2, 0}, {3, 4, 0}}, {0, 5})},
                 1.0,
                 {{2}, {-3}, {0}, {4}, {2}, {0, 0, 5, 5}, {1, 2, 0, 3, 4, 0}}},
        // Points are Euclidean times the scale; knots stay.
        LoopCase{"RationalScaledCurve",
                 {Curve(3, 3, {{1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}}, {0, 0, 1, 1}, {1, 0.5, 1})},
                 0.001,
                 {{3}, {-3}, {0}, {6}, {3}, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 0, 0, 1, 0}}},
        LoopCase{"PeriodicCurveIsFlagged",
                 {Curve(3, 3, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
                        {-1, 0, 1, 2, 3, 4, 5}),
                  Segment({0, 0, 0}, {1, 1, 0})},
                 1.0,
                 {{3, 2},
                  {-3, 3},
                  {1, 0},
                  {9, 4},
                  {6, 2},
                  {-1, -1, 0, 1, 2, 3, 4, 5, 5, 0, 0, 1, 1},
                  {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0}}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.what); });

TEST_F(HostSurfaces, LoopTrimsTheSurfaceItIsAttachedTo)
{
    TVRSWON::SetLastErrorText(L"earlier");
    // Passing a loop trims instead of bounding: the host gets an attach and a trim, and no range
    // call.
    ASSERT_EQ(1, Add(FloorPlane(), SquareLoop()));
    EXPECT_EQ(CString(L"earlier"), TVRSWON::GetLastErrorText());
    EXPECT_EQ((std::vector<std::string>{"IHostBody::AddPlaneSurface", "IHostSurface::AttachTrimLoop",
                                        "IHostBody::TrimSurfaceByLoops"}),
              Operations());
    const hostsim::RecordedSurface s = Received().surfaces.at(0);
    EXPECT_TRUE(s.trimmed);
    EXPECT_FALSE(s.range);
    ASSERT_EQ(1u, s.loops.size());
    // All four segments of SquareLoop go into the one loop.
    EXPECT_EQ(4u, s.loops[0].curves.size());
}

// Failures of AddSurfaceToBody: the host operations made, the text left, no reference kept.
enum class Kind { Plane, Nurbs };
struct AddFailureCase {
    const char* what;
    Kind kind;
    bool withLoop;
    const char* operation;
    hostsim::Failure failure;
    const wchar_t* text;
    std::vector<std::string> operations;
};
void PrintTo(const AddFailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostSurfaceFailure : public HostSurfaces, public ::testing::WithParamInterface<AddFailureCase>
{
};

TEST_P(HostSurfaceFailure, ReturnsZeroWithTheStepsTextAndGoesNoFurther)
{
    const AddFailureCase& c = GetParam();
    hostsim::FailureScope scope;
    hostsim::InjectFailure(c.operation, c.failure);
    TVRSWON::SetLastErrorText(L"earlier");
    const ON_NurbsSurface nurbs = GridSurface(false);
    const ON_PlaneSurface plane = FloorPlane();
    // Both surfaces are built and the case picks one: a plane goes through AddPlaneSurface, the
    // grid through AddNurbsSurface.
    const ON_Surface& srf = c.kind == Kind::Plane ? static_cast<const ON_Surface&>(plane) : nurbs;
    // Without a loop the bound call follows the add; with one, the attach and then the trim follow
    // it.
    EXPECT_EQ(0, Add(srf, c.withLoop ? SquareLoop() : ON_ClassArray<ON_NurbsCurve>()));
    EXPECT_EQ(CString(c.text), TVRSWON::GetLastErrorText());
    // The recorded operations end at the injected one, so no later step runs after a failure.
    EXPECT_EQ(c.operations, Operations());
}

// Operation names as they appear in the call log and as InjectFailure takes them.
const char* const AddPlane = "IHostBody::AddPlaneSurface";
const char* const AddNurbs = "IHostBody::AddNurbsSurface";
const char* const Bound = "IHostBody::BoundSurfaceByRange";
const char* const Attach = "IHostSurface::AttachTrimLoop";
const char* const Trim = "IHostBody::TrimSurfaceByLoops";

// Both E_FAIL and S_FALSE count as failure. S_OK does too when the add hands back no surface, or
// when trimming leaves its flag false. A refused plane add and a plane add that returns no surface
// give different texts, while both NURBS cases give the same one.
INSTANTIATE_TEST_SUITE_P(
    Host, HostSurfaceFailure,
    ::testing::Values(
        // A refused NURBS surface that comes without a surface: the second text replaces the first.
        AddFailureCase{"NurbsRefused", Kind::Nurbs, false, AddNurbs, {E_FAIL}, L"Unable to create valid nurbs surface",
                       {AddNurbs}},
        AddFailureCase{"NurbsSuccessWithoutSurface", Kind::Nurbs, true, AddNurbs, {S_OK},
                       L"Unable to create valid nurbs surface", {AddNurbs}},
        AddFailureCase{"PlaneRefused", Kind::Plane, false, AddPlane, {E_FAIL}, L"Unable to create plane surface",
                       {AddPlane}},
        AddFailureCase{"PlaneFalse", Kind::Plane, true, AddPlane, {S_FALSE}, L"Unable to create plane surface",
                       {AddPlane}},
        AddFailureCase{"PlaneSuccessWithoutSurface", Kind::Plane, false, AddPlane, {S_OK},
                       L"Unable to create valid plane surface", {AddPlane}},
        AddFailureCase{"BoundingRefused", Kind::Plane, false, Bound, {E_FAIL}, L"Unable to create bounded surface",
                       {AddPlane, Bound}},
        AddFailureCase{"BoundingFalse", Kind::Nurbs, false, Bound, {S_FALSE}, L"Unable to create bounded surface",
                       {AddNurbs, Bound}},
        AddFailureCase{"LoopRefused", Kind::Plane, true, Attach, {E_FAIL}, L"Unable to add trimming loop",
                       {AddPlane, Attach}},
        AddFailureCase{"LoopFalse", Kind::Nurbs, true, Attach, {S_FALSE}, L"Unable to add trimming loop",
                       {AddNurbs, Attach}},
        AddFailureCase{"TrimmingRefused", Kind::Plane, true, Trim, {E_FAIL}, L"Unable to create trimmed surface",
                       {AddPlane, Attach, Trim}},
        // S_OK with the flag left false.
        AddFailureCase{"TrimmingFlagFalse", Kind::Nurbs, true, Trim, {S_OK}, L"Unable to create trimmed surface",
                       {AddNurbs, Attach, Trim}}),
    [](const ::testing::TestParamInfo<AddFailureCase>& info) { return std::string(info.param.what); });

// Input the host is not given at all.
struct RefusedCase {
    const char* what;
    // A factory, so each run builds its own surface, owned by the test through unique_ptr.
    std::function<std::unique_ptr<ON_Surface>()> surface;
    bool withLoop;
    const wchar_t* text;
};
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostSurfaceRefused : public HostSurfaces, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(HostSurfaceRefused, NoHostCallAtAll)
{
    const RefusedCase& c = GetParam();
    const std::unique_ptr<ON_Surface> srf = c.surface();
    // Refused input fails before any host call, so the call log stays empty and the body receives
    // no surface.
    EXPECT_EQ(0, Add(*srf, c.withLoop ? SquareLoop() : ON_ClassArray<ON_NurbsCurve>()));
    EXPECT_EQ(CString(c.text), TVRSWON::GetLastErrorText());
    EXPECT_TRUE(hostsim::CallLog().empty());
    EXPECT_TRUE(Received().surfaces.empty());
}

std::unique_ptr<ON_Surface> ZeroWeightSurface()
{
    auto srf = std::make_unique<ON_NurbsSurface>(GridSurface(true));
    // Only point (2, 3) gets weight zero; the rest keep the weights from GridSurface.
    srf->SetCV(2, 3, ON_4dPoint(1, 2, 3, 0));
    return srf;
}

// An unsupported kind gives the same text with or without a loop; a default-constructed
// ON_NurbsSurface has no control points.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, HostSurfaceRefused,
    ::testing::Values(RefusedCase{"OtherKindNoLoop", [] { return std::make_unique<OtherSurface>(); }, false,
                                  L"Unsupported surface type"},
                      RefusedCase{"OtherKindWithLoop", [] { return std::make_unique<OtherSurface>(); }, true,
                                  L"Unsupported surface type"},
                      // No Euclidean location for a point of weight zero.
                      RefusedCase{"ZeroWeight", ZeroWeightSurface, false, L"Unable to create nurbs surface"},
                      RefusedCase{"NoControlPoints", [] { return std::make_unique<ON_NurbsSurface>(); }, false,
                                  L"Unable to create nurbs surface"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.what); });

TEST_F(HostSurfaces, OtherKindDoesNotBoundTheSurfaceAddedBefore)
{
    ASSERT_EQ(1, Add(FloorPlane(), SquareLoop()));
    // A refused add after a successful one leaves the earlier surface trimmed and without a range.
    EXPECT_EQ(0, Add(OtherSurface(), {}));
    const hostsim::RecordedSurface s = Received().surfaces.at(0);
    EXPECT_TRUE(s.trimmed);
    EXPECT_FALSE(s.range);
}

TEST_F(HostSurfaces, LoopWithoutCurvesOrWithoutSurfaceReachesNoHost)
{
    CComPtr<IHostSurface> surface;
    ASSERT_EQ(1, TVRSWON::CreateHostPlaneSurface(body, &surface, TiltedPlane(), 1.0));
    // The log is cleared after the surface is made, so the final check covers only the three
    // failing calls.
    hostsim::ClearCallLog();

    TVRSWON::SetLastErrorText(L"earlier");
    // An empty loop fails.
    EXPECT_EQ(0, TVRSWON::AddTrimLoopToSurface(&surface, {}, 1.0));
    EXPECT_EQ(CString(L"Unable to add trimming loop"), TVRSWON::GetLastErrorText());

    CComPtr<IHostSurface> none;
    TVRSWON::SetLastErrorText(L"earlier");
    // A null surface pointer fails with the same text.
    EXPECT_EQ(0, TVRSWON::AddTrimLoopToSurface(&none, SquareLoop(), 1.0));
    EXPECT_EQ(CString(L"Unable to add trimming loop"), TVRSWON::GetLastErrorText());

    // A curve point of weight zero.
    ON_ClassArray<ON_NurbsCurve> loop = Loop({Curve(3, 2, {{0, 0, 0}, {1, 0, 0}}, {0, 1}, {1, 1})});
    // The curve was built rational with weights 1 and 1; only its second point is then set to
    // weight zero.
    loop[0].SetCV(1, ON_4dPoint(1, 0, 0, 0));
    TVRSWON::SetLastErrorText(L"earlier");
    EXPECT_EQ(0, TVRSWON::AddTrimLoopToSurface(&surface, loop, 1.0));
    EXPECT_EQ(CString(L"Unable to add trimming loop"), TVRSWON::GetLastErrorText());

    EXPECT_TRUE(hostsim::CallLog().empty());
}

namespace
{
// A body that refuses NURBS surfaces yet hands one out, as a host might.
class RefusingBody : public FakeBody
{
public:
    IHostSurface* handedOut = nullptr;
    // Counts BoundSurfaceByRange calls, expected to stay zero here.
    int bounds = 0;

    // Returns S_FALSE yet fills out with a surface and adds a reference to it, so the test can
    // check that the refused surface is released and never bounded.
    HRESULT STDMETHODCALLTYPE AddNurbsSurface(const LONG*, const double*, const double*, const double*,
                                              IHostSurface** out) override
    {
        *out = handedOut;
        handedOut->AddRef();
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE BoundSurfaceByRange(LONG, LONG, const double*) override
    {
        ++bounds;
        return S_OK;
    }
};

class FakeSurface : public FakeObject<IHostSurface>
{
public:
    // Accepts every loop.
    HRESULT STDMETHODCALLTYPE AttachTrimLoop(LONG, const LONG*, const LONG*, const LONG*, const LONG*, const LONG*,
                                             const double*, const double*, IUnknown*) override
    {
        return S_OK;
    }
};
}

TEST(HostSurfaceHandedOutOnRefusal, IsReleasedAndNotBounded)
{
    FakeSurface surface;
    RefusingBody body;
    body.handedOut = &surface;
    EXPECT_EQ(0, TVRSWON::AddSurfaceToBody(&body, GridSurface(false), {}, 1.0));
    EXPECT_EQ(CString(L"Unable to create nurbs surface"), TVRSWON::GetLastErrorText());
    // The count is 1 after the call, although AddNurbsSurface added a reference to the surface.
    EXPECT_EQ(1, surface.refs);
    EXPECT_EQ(0, body.bounds);
    // No extra reference to the body is left either.
    EXPECT_EQ(1, body.refs);
}
