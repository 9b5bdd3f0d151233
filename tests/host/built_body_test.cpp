// Bodies built from temporary bodies: served by the part like its other bodies, and
// tessellated from the geometry the temporary body received.
#include <algorithm>
#include <cmath>
#include <map>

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
        // The closed shell is turned outward as a whole: the moved bottom, given facing up
        // like the top, faces down.
        EXPECT_NEAR(m.volume, 200.0, 1e-3);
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
    TemporaryBodyFixture f;  // quality 50: 6 pieces per span and degree, but 1 per span of degree 1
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
    EXPECT_EQ(t.size(), 9u * 2 * (2 * 12) * 2);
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


// ---- knitting: faces welded into one shell, a closed shell turned outward --------------------

using Corner = std::array<float, 3>;

// The edges of the faces' triangles by their corners' exact floats: how many are in one
// triangle only, in more than two, or in two that run them the same way; and how many
// triangles have two equal corners.
struct EdgeCount {
    int open = 0, doubled = 0, sameWay = 0, flat = 0;
};
EdgeCount CountEdges(const std::vector<std::vector<float>>& faces)
{
    std::map<std::pair<Corner, Corner>, int> runs;
    EdgeCount n;
    for (const auto& face : faces)
        for (size_t t = 0; t + 9 <= face.size(); t += 9) {
            Corner c[3];
            for (int k = 0; k < 3; ++k) c[k] = {face[t + 3 * k], face[t + 3 * k + 1], face[t + 3 * k + 2]};
            if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) ++n.flat;
            for (int k = 0; k < 3; ++k) ++runs[{c[k], c[(k + 1) % 3]}];
        }
    for (const auto& [edge, count] : runs) {
        const auto back = runs.find({edge.second, edge.first});
        const int against = back == runs.end() ? 0 : back->second;
        if (count + against == 1) ++n.open;
        else if (count + against > 2) ++n.doubled;
        else if (count != 1) ++n.sameWay;
    }
    return n;
}

// The box [0, x] x [0, 3] x [0, 2] as six quadrilaterals, each counter-clockwise seen from
// outside: -z, +z, -y, +x, +y, -x.
std::vector<std::vector<Point3>> BoxSides(double x = 4)
{
    const Point3 c[8] = {{0, 0, 0}, {x, 0, 0}, {x, 3, 0}, {0, 3, 0}, {0, 0, 2}, {x, 0, 2}, {x, 3, 2}, {0, 3, 2}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<std::vector<Point3>> out;
    for (const auto& s : sides) out.push_back({c[s[0]], c[s[1]], c[s[2]], c[s[3]]});
    return out;
}

std::vector<std::vector<Point3>> Reversed(std::vector<std::vector<Point3>> sides, std::vector<size_t> which)
{
    for (size_t i : which) std::reverse(sides[i].begin(), sides[i].end());
    return sides;
}

// A float just above the one the double x rounds to.
double AboveHalfway(double x)
{
    const float f = static_cast<float>(x);
    return (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2 * f))) / 2 * (1 + 1e-15);
}

struct KnitCase {
    const char* name;
    std::vector<std::vector<Point3>> polygons;
    double volume;  // the closed shell's; 0: open, every face as given
};
void PrintTo(const KnitCase& c, std::ostream* out) { *out << c.name; }

class Knit : public ::testing::TestWithParam<KnitCase> {};

TEST_P(Knit, ClosedShellsShareTheirEdgesAndFaceOutwardOpenOnesStayAsGiven)
{
    const KnitCase& c = GetParam();
    TemporaryBodyRecord record;
    for (const auto& points : c.polygons) {
        // Newell's normal of the points as given: the polygon keeps its sense.
        Point3 n{0, 0, 0};
        for (size_t i = 0; i < points.size(); ++i) {
            const Point3 &a = points[i], &b = points[(i + 1) % points.size()];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        record.polygons.push_back({points, n});
    }
    const std::vector<Face> built = TessellateBuiltBody(record, 50);
    ASSERT_EQ(built.size(), c.polygons.size());
    std::vector<std::vector<float>> faces;
    for (const auto& face : built) faces.push_back(face.triangles);
    const EdgeCount n = CountEdges(faces);
    EXPECT_EQ(n.flat, 0);
    EXPECT_EQ(n.doubled, 0);
    if (c.volume == 0) {
        // Quadrilaterals as given: 0 1 2 and 0 2 3.
        EXPECT_GT(n.open, 0);
        for (size_t f = 0; f < c.polygons.size(); ++f) {
            std::vector<float> given;
            for (int k : {0, 1, 2, 0, 2, 3})
                for (double v : c.polygons[f][static_cast<size_t>(k)]) given.push_back(static_cast<float>(v));
            EXPECT_EQ(faces[f], given) << "face " << f;
        }
        return;
    }
    EXPECT_EQ(n.open, 0);
    EXPECT_EQ(n.sameWay, 0);
    EXPECT_NEAR(MeasureTriangles(faces).volume, c.volume, 1e-4);
}

std::vector<std::vector<Point3>> OpenBox()
{
    auto sides = Reversed(BoxSides(), {3});
    sides.pop_back();
    return sides;
}

// The +x side lies a float further out than the others put it: one coordinate's doubles
// round to two floats.
std::vector<std::vector<Point3>> BoxApartInTheLastBits()
{
    const double x = 4 * (1 + std::ldexp(1.0, -24));  // halfway between two floats
    auto sides = BoxSides(x);
    for (auto& p : sides[3]) p[0] = AboveHalfway(x);
    return sides;
}

// The top's first corner is given twice, the second a billionth away: the triangle between
// them has no area once they are one point.
std::vector<std::vector<Point3>> BoxWithACornerGivenTwice()
{
    auto sides = BoxSides();
    Point3 twice = sides[1][0];
    twice[1] += 1e-9;
    sides[1].insert(sides[1].begin() + 1, twice);
    return sides;
}

INSTANTIATE_TEST_SUITE_P(BuiltBody, Knit,
                         ::testing::Values(KnitCase{"Outward", BoxSides(), 24},
                                           KnitCase{"OneSideInward", Reversed(BoxSides(), {3}), 24},
                                           KnitCase{"FirstSideInward", Reversed(BoxSides(), {0}), 24},
                                           KnitCase{"InsideOut", Reversed(BoxSides(), {0, 1, 2, 3, 4, 5}), 24},
                                           KnitCase{"ApartInTheLastBits", BoxApartInTheLastBits(), 24},
                                           KnitCase{"CornerGivenTwice", BoxWithACornerGivenTwice(), 24},
                                           KnitCase{"OpenKeepsItsSenses", OpenBox(), 0}),
                         [](const ::testing::TestParamInfo<KnitCase>& info) { return std::string(info.param.name); });

// A closed mesh that already faces outward keeps its triangles and their order exactly: here
// two boxes a thousandth apart (far more than the weld reaches), as triangles.
TEST(BuiltBody, ClosedOutwardMeshIsKeptAsGiven)
{
    TemporaryBodyRecord record;
    std::vector<float> given;
    for (double shift : {0.0, 4.001})
        for (const auto& side : BoxSides())
            for (const auto& corners : {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{2, 3, 0}}) {
                RecordedPolygon triangle;
                for (size_t k : corners) {
                    Point3 p = side[k];
                    p[0] += shift;
                    triangle.points.push_back(p);
                    for (double v : p) given.push_back(static_cast<float>(v));
                }
                triangle.normal = {0, 0, 1};  // a triangle is kept as given whatever the normal
                record.polygons.push_back(triangle);
            }
    std::vector<float> built;
    for (const auto& face : TessellateBuiltBody(record, 50))
        built.insert(built.end(), face.triangles.begin(), face.triangles.end());
    EXPECT_EQ(built, given);
}

}  // namespace
