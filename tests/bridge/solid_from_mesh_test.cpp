// A body of a host part from the faces of a mesh: the polygons the host receives, the
// progress window's calls, failures.
#include <cmath>
#include <limits>

#include "builder_test_support.h"

using namespace bridge_test;

namespace
{
// The status line the progress window receives after its last step and before EndProgress, as
// Shown() places it.
const std::wstring LongStatus = L"SetStatus(\"Creating body from surfaces. This may take several minutes...\")";
// The window's construction line; it is recorded even when progress is not shown, as
// TwelveTrianglesNotShown expects.
const std::wstring Constructed = L"TVRProgress(\"Creating solid\", \"\", 0, 100, NULL)";

// One polygon as the host should receive it.
struct Polygon {
    // Flattened, so the corner count is size / 3: nine doubles make a triangle and twelve make a
    // quadrilateral.
    std::vector<double> points;  // x, y, z per corner
    std::array<double, 3> normal;
};

// One mesh, the scale passed to the build, and the polygons the host should get, in the order it
// gets them.
struct FaceCase {
    const char* what;
    std::vector<ON_3fPoint> vertices;
    // Four vertex indices per face; a triangle repeats its third index, as in {0, 1, 2, 2}.
    std::vector<std::array<int, 4>> faces;
    double scale;
    std::vector<Polygon> expected;
    int result;  // the build's: a body needs at least one usable face
};
void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.what;
}

// Converting a float to a double is exact, so the expected points carry 0.1f's rounding:
// Widened(0.1f) * 1000 is not exactly 100.
double Widened(float value)
{
    return static_cast<double>(value);
}

class SolidFromMesh : public BuilderTest
{
protected:
    // The fixture's part is the target; showProgress defaults to 0, so no window is started.
    int Build(const ON_Mesh& mesh, double scale = 1.0, int showProgress = 0)
    {
        return Released([&] { return TVRSWON::BuildSolidFromMesh(part, mesh, scale, showProgress); });
    }
};

class SolidFromMeshFaces : public SolidFromMesh, public ::testing::WithParamInterface<FaceCase>
{
};
}

TEST_P(SolidFromMeshFaces, EachFaceReachesTheHostAsOnePolygonWithItsNormal)
{
    const FaceCase& c = GetParam();
    EXPECT_EQ(c.result, Build(MakeMesh(c.vertices, c.faces), c.scale));

    // The arrays exactly as the host got them: count, points, normal.
    EXPECT_EQ(Joined({{"IHostPartDoc::CreateTemporaryBody"},
                      Repeated("IHostBody::AddPlanarPolygonFace", c.expected.size()),
                      {"IHostBody::BuildFromSurfaces"}}),
              Operations());
    // Log entry 0 is CreateTemporaryBody, so polygon i's AddPlanarPolygonFace call is entry 1 + i.
    for (size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::vector<double>> arguments = LoggedNumbers(1 + i);
        // The three logged arrays are the corner count, the flat points and the normal.
        ASSERT_EQ(3u, arguments.size());
        // The count is logged as a number: twelve doubles give {4}.
        EXPECT_EQ(std::vector<double>{c.expected[i].points.size() / 3.0}, arguments[0]);
        // Exact equality holds because each expected point is the widened float times the scale,
        // as the build is expected to compute it.
        EXPECT_EQ(c.expected[i].points, arguments[1]);
        ASSERT_EQ(3u, arguments[2].size());
        // The normal is compared within double tolerance because it is the result of a
        // normalization.
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(c.expected[i].normal[k], arguments[2][k]);
    }
}

// ClockwiseTriangle traced: the corners (0,0,0), (0,1,0), (1,0,0) have edges (0,1,0) and (1,0,0),
// whose cross product is (0,0,-1). ScaledPointsUnitNormal: the edges (2,0,0) and (0,0,3) cross to
// (0,-6,0), which normalizes to (0,-1,0). FacesOutsideTheVerticesAreSkipped: only {2,1,0,0} keeps
// every index below the vertex count of 3, and its edges (1,-1,0) and (0,-1,0) give (0,0,-1).
INSTANTIATE_TEST_SUITE_P(
    Meshes, SolidFromMeshFaces,
    ::testing::Values(
        FaceCase{"CounterClockwiseTriangle",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 1, 2, 2}},
                 1.0,
                 {{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}}},
                 1},
        FaceCase{"ClockwiseTriangle",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 2, 1, 1}},
                 1.0,
                 {{{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, -1}}},
                 1},
        // The host refuses a zero normal, and a body of that face alone cannot be built.
        FaceCase{"CollinearTriangleIsSentWithZeroNormal",
                 {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
                 {{0, 1, 2, 2}},
                 1.0,
                 {{{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0}}},
                 0},
        // Points are the widened floats times the scale; the normal stays a unit vector.
        FaceCase{"ScaledPointsUnitNormal",
                 {{0.1f, 0, 0}, {2.1f, 0, 0}, {0.1f, 0, 3}},
                 {{0, 1, 2, 2}},
                 1000.0,
                 {{{Widened(0.1f) * 1000, 0, 0, Widened(2.1f) * 1000, 0, 0, Widened(0.1f) * 1000, 0, 3000},
                   {0, -1, 0}}},
                 1},
        // The fourth corner is sent but plays no part in the normal.
        FaceCase{"QuadrilateralNormalFromFirstThreeCorners",
                 {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 5}},
                 {{0, 1, 2, 3}},
                 2.0,
                 {{{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 10}, {0, 0, 1}}},
                 1},
        // Faces naming a vertex the mesh lacks are left out; the others still go.
        FaceCase{"FacesOutsideTheVerticesAreSkipped",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 1, 3, 3}, {-1, 1, 2, 2}, {0, 1, 2, 3}, {2, 1, 0, 0}, {0, 1, 2, 1000000}},
                 1.0,
                 {{{0, 1, 0, 1, 0, 0, 0, 0, 0}, {0, 0, -1}}},
                 1},
        // The build still runs on the empty body; the host's refusal decides.
        FaceCase{"NoFacesNoPolygons", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, 1.0, {}, 0}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.what); });

TEST_F(SolidFromMesh, BoxOfQuadrilateralsGivesSixFourCornerFacesWithOutwardNormals)
{
    // With BoxMesh(true) the host must receive six four-corner polygons, so the quadrilaterals are
    // not split.
    ASSERT_EQ(1, Build(BoxMesh(true)));
    const hostsim::TemporaryBodyRecord body = Received();
    ASSERT_EQ(6u, body.polygons.size());
    // The outward normals in the box's face order: -z, +z, -y, +x, +y, -x.
    const std::array<double, 3> outward[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(4u, body.polygons[i].points.size());
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(outward[i][k], body.polygons[i].normal[k]);
    }
    EXPECT_EQ(Joined({{"IHostPartDoc::CreateTemporaryBody"},
                      Repeated("IHostBody::AddPlanarPolygonFace", 6),
                      {"IHostBody::BuildFromSurfaces"}}),
              Operations());
    // find returning 0 means the log entry begins with that prefix, so each of entries 1 to 6 was
    // sent with a corner count of 4.
    for (size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(0u, hostsim::CallLog()[i].find("IHostBody::AddPlanarPolygonFace(4, ")) << hostsim::CallLog()[i];
}

// The progress window's calls, and the host's, for a mesh of `faces` triangles.
struct ProgressCase {
    const char* what;
    int triangles;
    int showProgress;
    int result;
    std::vector<std::wstring> expected;
};
void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.what;
}

// The full line sequence of a shown window with the given number of steps; Shown(0) still has six
// lines, because StartProgress, the status line and EndProgress come even with no StepIt.
std::vector<std::wstring> Shown(int steps)
{
    std::vector<std::wstring> lines = {Constructed, L"SetMax(" + std::to_wstring(steps) + L")", L"StartProgress()"};
    lines.insert(lines.end(), steps, L"StepIt(1)");
    lines.insert(lines.end(), {LongStatus, L"EndProgress()", L"~TVRProgress()"});
    return lines;
}

class SolidFromMeshProgress : public SolidFromMesh, public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(SolidFromMeshProgress, WindowIsStartedSteppedOncePerFaceAndEndedOnlyWhenShown)
{
    const ProgressCase& c = GetParam();
    ON_Mesh mesh = BoxMesh(false);
    // The box mesh is cut down to its first c.triangles faces; 0 leaves no faces, and the build is
    // still attempted.
    mesh.m_F.SetCount(c.triangles);
    ProgressRecording progress;
    EXPECT_EQ(c.result, Build(mesh, 1.0, c.showProgress));
    EXPECT_EQ(c.expected, progress.lines);
    EXPECT_EQ(Joined({{"IHostPartDoc::CreateTemporaryBody"},
                      Repeated("IHostBody::AddPlanarPolygonFace", c.triangles),
                      {"IHostBody::BuildFromSurfaces"}}),
              Operations());
    // Every face of BoxMesh(false) reaches the host as a three-corner polygon.
    for (int i = 1; i <= c.triangles; ++i)
        EXPECT_EQ(0u, hostsim::CallLog()[i].find("IHostBody::AddPlanarPolygonFace(3, ")) << hostsim::CallLog()[i];
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, SolidFromMeshProgress,
    ::testing::Values(ProgressCase{"TwelveTrianglesShown", 12, 1, 1, Shown(12)},
                      // The host builds nothing from an empty body.
                      ProgressCase{"NoFacesShown", 0, 1, 0, Shown(0)},
                      ProgressCase{"TwelveTrianglesNotShown", 12, 0, 1, {Constructed, L"~TVRProgress()"}}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.what); });

// Injected host failures, with the progress window shown.
struct FailureCase {
    const char* what;
    const char* operation;
    hostsim::Failure failure;
    int result;
    const wchar_t* text;
    std::vector<std::string> operations;
    std::vector<std::wstring> progress;
    size_t polygons;
};
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

// The complete host call sequence for the 12-triangle box when nothing fails early.
const std::vector<std::string> BoxCalls = Joined({{"IHostPartDoc::CreateTemporaryBody"},
                                                  Repeated("IHostBody::AddPlanarPolygonFace", 12),
                                                  {"IHostBody::BuildFromSurfaces"}});

class SolidFromMeshFailure : public SolidFromMesh, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SolidFromMeshFailure, ReportsAndReleasesEverything)
{
    const FailureCase& c = GetParam();
    hostsim::FailureScope scope;
    hostsim::InjectFailure(c.operation, c.failure);
    // The last error text is seeded first, so a case that reports nothing (SecondFaceRefused) can
    // be seen leaving it as "earlier".
    TVRSWON::SetLastErrorText(L"earlier");
    ProgressRecording progress;
    EXPECT_EQ(c.result, Build(BoxMesh(false), 1.0, 1));
    EXPECT_EQ(CString(c.text), TVRSWON::GetLastErrorText());
    EXPECT_EQ(c.operations, Operations());
    EXPECT_EQ(c.progress, progress.lines);
    const auto bodies = hostsim::TemporaryBodies(doc);
    // The polygons are counted on the first temporary body, and 0 when none was created.
    EXPECT_EQ(c.polygons, bodies.empty() ? 0u : bodies[0].polygons.size());
}

INSTANTIATE_TEST_SUITE_P(
    Host, SolidFromMeshFailure,
    ::testing::Values(
        FailureCase{"NoTemporaryBody", "IHostPartDoc::CreateTemporaryBody", {E_FAIL}, 0, L"Unable to create new body",
                    {"IHostPartDoc::CreateTemporaryBody"}, {}, 0},
        FailureCase{"TemporaryBodySuccessWithoutBody", "IHostPartDoc::CreateTemporaryBody", {S_OK}, 0,
                    L"Unable to create new body", {"IHostPartDoc::CreateTemporaryBody"}, {}, 0},
        FailureCase{"TemporaryBodyFalse", "IHostPartDoc::CreateTemporaryBody", {S_FALSE}, 0,
                    L"Unable to create new body", {"IHostPartDoc::CreateTemporaryBody"}, {}, 0},
        FailureCase{"BuildFails", "IHostBody::BuildFromSurfaces", {E_FAIL}, 0, L"Unable to create body from surfaces",
                    BoxCalls, Shown(12), 12},
        FailureCase{"BuildFalse", "IHostBody::BuildFromSurfaces", {S_FALSE}, 0, L"Unable to create body from surfaces",
                    BoxCalls, Shown(12), 12},
        // A refused face is passed over: the other faces and the build still come.
        FailureCase{"SecondFaceRefused", "IHostBody::AddPlanarPolygonFace", {E_FAIL, 1, 1}, 1, L"earlier", BoxCalls,
                    Shown(12), 11}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });
