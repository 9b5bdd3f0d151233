// Bodies built from temporary bodies: served by the part like its other bodies, and
// tessellated from the geometry the temporary body received.
#include <algorithm>
#include <cmath>

#include "temporary_body_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// The part's bodies of kind 0 with their faces, by name.
std::vector<std::pair<std::wstring, std::vector<std::vector<float>>>> SolidBodies(IHostPartDoc* part)
{
    std::vector<std::pair<std::wstring, std::vector<std::vector<float>>>> out;
    CComPtr<IHostBodyEnum> bodies;
    EXPECT_EQ(part->EnumBodies(0, VARIANT_TRUE, &bodies), S_OK);
    for (CComPtr<IHostBody> body; bodies->Next(1, &body, nullptr) == S_OK; body.Release()) {
        CComBSTR name;
        body->GetName(&name);
        out.emplace_back(name.m_str ? std::wstring(name.m_str) : L"<none>", BodyFaces(body));
    }
    return out;
}

// Builds the temporary body; the new body's faces (it is the part's last solid body).
std::vector<std::vector<float>> Build(TemporaryBodyFixture& f, const wchar_t* expectedName = L"Body-Built1")
{
    long result = 0;
    EXPECT_EQ(f.body->BuildFromSurfaces(&result), S_OK);
    auto bodies = SolidBodies(f.part);
    if (bodies.empty()) return {};
    EXPECT_EQ(bodies.back().first, expectedName);
    EXPECT_EQ(static_cast<size_t>(result), bodies.back().second.size());
    return bodies.back().second;
}

void SetQuality(IHostPartDoc* part, long quality)
{
    CComQIPtr<IHostModelDoc> doc(part);
    EXPECT_EQ(doc->SetMeshingQuality(quality), S_OK);
}

// Adds a plane with the normal, trimmed by the loop.
void AddTrimmedPlane(IHostBody* body, const Point3& root, const Point3& normal, const HostLoop& loop)
{
    CComPtr<IHostSurface> plane;
    ASSERT_EQ(body->AddPlaneSurface(root.data(), normal.data(), &plane), S_OK);
    ASSERT_EQ(loop.AttachTo(plane), S_OK);
    VARIANT_BOOL trimmed = VARIANT_FALSE;
    EXPECT_EQ(body->TrimSurfaceByLoops(&trimmed), S_OK);
    EXPECT_EQ(trimmed, VARIANT_TRUE);
}

// ---- a slab box: a 10 x 10 top at z 5, four trimmed sides 2 high, a bottom ------------------

struct BoxCase {
    long quality;
    bool flatBottom;  // a trimmed plane facing down, else the top's NURBS surface moved down
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << "quality " << c.quality << (c.flatBottom ? " flat" : " moved"); }

class SlabBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SlabBox, IsClosedWithTheBoxsAreaAndVolume)
{
    const BoxCase& c = GetParam();
    const long before = LiveReferences();
    {
        TemporaryBodyFixture f;
        SetQuality(f.part, c.quality);
        const Point3 k0{0, 0, 5}, k1{10, 0, 5}, k2{10, 10, 5}, k3{0, 10, 5};
        const Point3 b0{0, 0, 3}, b1{10, 0, 3}, b2{10, 10, 3}, b3{0, 10, 3};
        {
            CComPtr<IHostSurface> top;
            ASSERT_EQ(FlatRectangle(0, 10, 0, 10, 5).AddTo(f.body, &top), S_OK);
            const double range[4] = {0, 1, 0, 1};
            ASSERT_EQ(f.body->BoundSurfaceByRange(1, 1, range), S_OK);
        }
        // Each side: top edge, the vertical at one corner, bottom edge, the vertical at the
        // other corner, every curve in the sense in which it was made (not head to tail).
        HostLoop side1, side2, side3, side4, bottom;
        side1.Line(k0, k1).Line(k0, b0).Line(b0, b1).Line(k1, b1);
        side2.Line(k1, k2).Line(k1, b1).Line(b1, b2).Line(k2, b2);
        side3.Line(k3, k2).Line(k2, b2).Line(b3, b2).Line(k3, b3);
        side4.Line(k0, k3).Line(k3, b3).Line(b0, b3).Line(k0, b0);
        AddTrimmedPlane(f.body, k0, {0, -1, 0}, side1);
        AddTrimmedPlane(f.body, k1, {1, 0, 0}, side2);
        AddTrimmedPlane(f.body, k3, {0, 1, 0}, side3);
        AddTrimmedPlane(f.body, k0, {-1, 0, 0}, side4);
        if (c.flatBottom) {
            bottom.Line(b0, b1).Line(b1, b2).Line(b3, b2).Line(b0, b3);
            AddTrimmedPlane(f.body, b0, {0, 0, -1}, bottom);
        } else {
            CComPtr<IHostSurface> moved;
            ASSERT_EQ(FlatRectangle(0, 10, 0, 10, 3).AddTo(f.body, &moved), S_OK);
            const double range[4] = {0, 1, 0, 1};
            ASSERT_EQ(f.body->BoundSurfaceByRange(1, 1, range), S_OK);
        }
        auto faces = Build(f);
        ASSERT_EQ(faces.size(), 6u);
        const Measure m = MeasureTriangles(faces);
        EXPECT_NEAR(m.area, 280.0, 1e-3);
        // Outward triangles enclose the volume; the moved bottom faces up like the top.
        EXPECT_NEAR(m.volume, c.flatBottom ? 200.0 : 400.0, 1e-3);
        for (const auto& face : faces)
            for (float value : face) EXPECT_TRUE(value >= 0 && value <= 10) << value;
    }
    EXPECT_EQ(LiveReferences(), before);
}

INSTANTIATE_TEST_SUITE_P(BuiltBody, SlabBox,
                         ::testing::Values(BoxCase{0, true}, BoxCase{50, true}, BoxCase{100, true},
                                           BoxCase{50, false}));

// ---- polygons --------------------------------------------------------------------------------

TEST(BuiltBody, QuadrilateralPolygonGivesTwoTrianglesAsGiven)
{
    TemporaryBodyFixture f(R"({"kind": "part", "bodies": [{"name": "A", "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]}]})");
    const double quad[12] = {0, 0, 1, 2, 0, 1, 2, 3, 1, 0, 3, 1}, normal[3] = {0, 0, 1};
    const double triangle[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0}, down[3] = {0, 0, -1};
    ASSERT_EQ(f.body->AddPlanarPolygonFace(4, quad, normal), S_OK);
    ASSERT_EQ(f.body->AddPlanarPolygonFace(3, triangle, down), S_OK);
    auto faces = Build(f);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], (std::vector<float>{0, 0, 1, 2, 0, 1, 2, 3, 1, 0, 0, 1, 2, 3, 1, 0, 3, 1}));
    EXPECT_EQ(faces[1], (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0}));
    auto bodies = SolidBodies(f.part);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].first, L"A");  // the model's bodies first, then the built ones
}

TEST(BuiltBody, EachBuildAddsABodyWithTheNextNumber)
{
    TemporaryBodyFixture f;
    const double triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, normal[3] = {0, 0, 1};
    ASSERT_EQ(f.body->AddPlanarPolygonFace(3, triangle, normal), S_OK);
    Build(f, L"Body-Built1");
    CComPtr<IHostBody> second;
    ASSERT_EQ(f.part->CreateTemporaryBody(&second), S_OK);
    ASSERT_EQ(second->AddPlanarPolygonFace(3, triangle, normal), S_OK);
    ASSERT_EQ(second->AddPlanarPolygonFace(3, triangle, normal), S_OK);
    long result = 0;
    ASSERT_EQ(second->BuildFromSurfaces(&result), S_OK);
    EXPECT_EQ(result, 2);
    auto bodies = SolidBodies(f.part);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].first, L"Body-Built1");
    EXPECT_EQ(bodies[1].first, L"Body-Built2");
    EXPECT_EQ(bodies[1].second.size(), 2u);
    CComPtr<IHostBodyEnum> sheets;
    ASSERT_EQ(f.part->EnumBodies(1, VARIANT_FALSE, &sheets), S_OK);
    EXPECT_TRUE(BodyNames(sheets).empty());  // built bodies are solids
}

// ---- a biquadratic surface bounded by a range ---------------------------------------------

// Control points (5i, 5j, 0) but 4 at the middle; clamped knots: x = 10u, y = 10v and
// z = 4 B1(u) B1(v) with B1(t) = 2t(1 - t).
double BiquadraticHeight(double x, double y)
{
    const double u = x / 10, v = y / 10;
    return 16 * u * (1 - u) * v * (1 - v);
}

struct BiquadraticCase {
    long quality;
    size_t triangles;  // ((order - 1) (1 + quality / 10))^2 pieces, two triangles each
};
class Biquadratic : public ::testing::TestWithParam<BiquadraticCase> {};

TEST_P(Biquadratic, GridPointsLieOnTheSurfaceOverTheRange)
{
    const auto& c = GetParam();
    TemporaryBodyFixture f;
    std::vector<std::vector<Point3>> grid(3, std::vector<Point3>(3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) grid[i][j] = {5.0 * i, 5.0 * j, i == 1 && j == 1 ? 4.0 : 0.0};
    CComPtr<IHostSurface> surface;
    ASSERT_EQ(HostNurbs(3, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, grid).AddTo(f.body, &surface), S_OK);
    const double range[4] = {0.25, 1, 0, 0.5};
    ASSERT_EQ(f.body->BoundSurfaceByRange(1, 1, range), S_OK);
    Build(f);
    SetQuality(f.part, c.quality);  // built bodies follow the document's quality
    auto faces = SolidBodies(f.part).back().second;
    ASSERT_EQ(faces.size(), 1u);
    const auto& t = faces[0];
    ASSERT_EQ(t.size(), 9 * c.triangles);
    for (size_t k = 0; k < t.size(); k += 3) {
        EXPECT_GE(t[k], 2.5f);
        EXPECT_LE(t[k], 10.0f);
        EXPECT_GE(t[k + 1], 0.0f);
        EXPECT_LE(t[k + 1], 5.0f);
        EXPECT_NEAR(t[k + 2], BiquadraticHeight(t[k], t[k + 1]), 1e-5) << t[k] << ", " << t[k + 1];
    }
    // The range's corners and a point worked out by hand: u 0.625, v 0.25 is (6.25, 2.5, 0.703125)
    // at quality 0, where each direction has two pieces.
    auto has = [&](float x, float y, float z) {
        for (size_t k = 0; k < t.size(); k += 3)
            if (std::fabs(t[k] - x) < 1e-5 && std::fabs(t[k + 1] - y) < 1e-5 && std::fabs(t[k + 2] - z) < 1e-5)
                return true;
        return false;
    };
    EXPECT_TRUE(has(2.5f, 0, 0));
    EXPECT_TRUE(has(10, 5, 0));
    EXPECT_TRUE(has(2.5f, 5, 0.75f));  // u 0.25, v 0.5: 16 * 0.1875 * 0.25
    if (c.quality == 0) {
        EXPECT_TRUE(has(6.25f, 2.5f, 0.703125f));
    }
    // Triangles face along the parameter directions' normal: up, on this gentle surface.
    for (size_t k = 0; k + 9 <= t.size(); k += 9)
        EXPECT_GT((t[k + 3] - t[k]) * (t[k + 7] - t[k + 1]) - (t[k + 4] - t[k + 1]) * (t[k + 6] - t[k]), 0);
    EXPECT_GT(MeasureTriangles(faces).area, 7.5 * 5);
}

INSTANTIATE_TEST_SUITE_P(BuiltBody, Biquadratic,
                         ::testing::Values(BiquadraticCase{0, 8}, BiquadraticCase{50, 288}));

// Two knot spans in U: a quadratic on the full knots 0 0 0 1 2 2 2, whose third basis
// function is 1 - (u - 1)^2 - (2 - u)^2 / 2 on [1, 2] and u^2 / 2 on [0, 1]. Control points
// at the Greville abscissae (x = 5 (0, 0.5, 1.5, 2)), y = 5j, z = 4 at the third U index
// plus 0.2 y: x = 5u, y = 5v and z = 4 N2(u) + 0.2 y.
TEST(BuiltBody, MultiSpanSurfaceFollowsEachSpansPolynomial)
{
    TemporaryBodyFixture f;  // quality 50: 6 pieces per span and degree
    const double greville[4] = {0, 0.5, 1.5, 2};
    std::vector<std::vector<Point3>> grid(4, std::vector<Point3>(3));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) grid[i][j] = {5 * greville[i], 5.0 * j, (i == 2 ? 4.0 : 0.0) + j};
    CComPtr<IHostSurface> surface;
    ASSERT_EQ(HostNurbs(3, 2, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2}, grid).AddTo(f.body, &surface), S_OK);
    const double range[4] = {0.5, 2, 0, 2};
    ASSERT_EQ(f.body->BoundSurfaceByRange(1, 1, range), S_OK);
    auto faces = Build(f);
    ASSERT_EQ(faces.size(), 1u);
    const auto& t = faces[0];
    EXPECT_EQ(t.size(), 9u * 2 * (2 * 12) * (2 * 6));
    auto n2 = [](double u) { return u <= 1 ? u * u / 2 : 1 - (u - 1) * (u - 1) - (2 - u) * (2 - u) / 2; };
    for (size_t k = 0; k < t.size(); k += 3) {
        EXPECT_GE(t[k], 2.5f - 1e-5f);
        EXPECT_LE(t[k], 10.0f + 1e-5f);
        EXPECT_NEAR(t[k + 2], 4 * n2(t[k] / 5) + 0.2 * t[k + 1], 1e-5) << t[k] << ", " << t[k + 1];
    }
    EXPECT_NEAR(4 * n2(0.5), 0.5, 1e-12);  // the hand values the check rests on
    EXPECT_NEAR(4 * n2(1.0), 2.0, 1e-12);
    EXPECT_NEAR(4 * n2(1.5), 2.5, 1e-12);
}

// ---- planes trimmed by loops that are not head to tail -------------------------------------

struct TrimmedPlaneCase {
    const char* name;
    HostLoop loop;
    double area;
    double xMax, yMax;
};
void PrintTo(const TrimmedPlaneCase& c, std::ostream* out) { *out << c.name; }

class TrimmedPlane : public ::testing::TestWithParam<TrimmedPlaneCase> {};

TEST_P(TrimmedPlane, FillsTheLoopFacingTheNormal)
{
    const auto& c = GetParam();
    TemporaryBodyFixture f;
    AddTrimmedPlane(f.body, {0, 0, 2}, {0, 0, 1}, c.loop);
    auto faces = Build(f);
    ASSERT_EQ(faces.size(), 1u);
    const auto& t = faces[0];
    for (size_t k = 0; k < t.size(); k += 3) {
        EXPECT_GE(t[k], 0.0f);
        EXPECT_LE(t[k], c.xMax);
        EXPECT_GE(t[k + 1], 0.0f);
        EXPECT_LE(t[k + 1], c.yMax);
        EXPECT_EQ(t[k + 2], 2.0f);
    }
    double signedArea = 0;
    for (size_t k = 0; k + 9 <= t.size(); k += 9) {
        const double cross = (t[k + 3] - t[k]) * (t[k + 7] - t[k + 1]) - (t[k + 4] - t[k + 1]) * (t[k + 6] - t[k]);
        EXPECT_GE(cross, -1e-9) << "triangle " << k / 9 << " faces down";
        signedArea += cross / 2;
    }
    EXPECT_NEAR(MeasureTriangles(faces).area, c.area, 1e-4);
    EXPECT_NEAR(signedArea, c.area, 1e-4);
}

HostLoop ShuffledRectangle()
{
    HostLoop loop;
    // 4 x 3: bottom, left (reversed), right, top as a straight cubic running the other way.
    return loop.Line({0, 0, 2}, {4, 0, 2})
        .Line({0, 3, 2}, {0, 0, 2})
        .Line({4, 0, 2}, {4, 3, 2})
        .Curve(4, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 3, 2}, {1, 3, 2}, {3, 3, 2}, {4, 3, 2}});
}
HostLoop ShuffledL()
{
    HostLoop loop;
    // (0,0) (4,0) (4,1) (1,1) (1,3) (0,3): concave, area 6.
    return loop.Line({4, 1, 2}, {1, 1, 2})
        .Line({0, 0, 2}, {4, 0, 2})
        .Line({0, 3, 2}, {1, 3, 2})
        .Line({4, 0, 2}, {4, 1, 2})
        .Line({0, 0, 2}, {0, 3, 2})
        .Line({1, 3, 2}, {1, 1, 2});
}

HostLoop RectangleWithAPointCurve()
{
    HostLoop loop = ShuffledRectangle();
    return loop.Line({4, 3, 2}, {4, 3, 2});
}

INSTANTIATE_TEST_SUITE_P(BuiltBody, TrimmedPlane,
                         ::testing::Values(TrimmedPlaneCase{"Rectangle", ShuffledRectangle(), 12, 4, 3},
                                           TrimmedPlaneCase{"CurveOfNoLength", RectangleWithAPointCurve(), 12, 4, 3},
                                           TrimmedPlaneCase{"ConcaveL", ShuffledL(), 6, 4, 3}),
                         [](const ::testing::TestParamInfo<TrimmedPlaneCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BuiltBody, TrimmedFlatNurbsSurfaceFillsItsLoop)
{
    TemporaryBodyFixture f;
    CComPtr<IHostSurface> surface;
    ASSERT_EQ(FlatRectangle(0, 4, 0, 3, 2).AddTo(f.body, &surface), S_OK);
    ASSERT_EQ(ShuffledRectangle().AttachTo(surface), S_OK);
    VARIANT_BOOL trimmed = VARIANT_FALSE;
    ASSERT_EQ(f.body->TrimSurfaceByLoops(&trimmed), S_OK);
    ASSERT_EQ(trimmed, VARIANT_TRUE);
    auto faces = Build(f);
    ASSERT_EQ(faces.size(), 1u);
    const Measure m = MeasureTriangles(faces);
    EXPECT_NEAR(m.area, 12, 1e-4);
    EXPECT_NEAR(m.volume, 12 * 2 / 3.0, 1e-4);  // facing +z at height 2
}

}  // namespace
