// Sketch entities from openNURBS geometry: what reaches the host, results, progress window.
#include <string>
#include <vector>

#include "TVRGUI.h"
#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
using Type = hostsim::SketchEntity::Type;

// One created sketch entity as the host keeps it, compared by type and exact coordinates.
struct Entity {
    Type type;
    std::vector<double> coordinates;
    bool operator==(const Entity& o) const { return type == o.type && coordinates == o.coordinates; }
};
void PrintTo(const Entity& e, std::ostream* os)
{
    *os << (e.type == Type::Point ? "point" : e.type == Type::Line ? "line" : "spline") << " (";
    for (size_t i = 0; i < e.coordinates.size(); ++i)
        *os << (i ? ", " : "") << e.coordinates[i];
    *os << ")";
}

Entity Point(double x, double y, double z)
{
    return {Type::Point, {x, y, z}};
}
Entity Line(std::array<double, 3> a, std::array<double, 3> b)
{
    return {Type::Line, {a[0], a[1], a[2], b[0], b[1], b[2]}};
}

// Reads back every entity in the simulated document, in the order hostsim gives them.
std::vector<Entity> Entities(IUnknown* doc)
{
    std::vector<Entity> out;
    for (const hostsim::SketchEntity& e : hostsim::SketchEntities(doc))
        out.push_back({e.type, e.coordinates});
    return out;
}

ON_3dPointArray Points(std::initializer_list<ON_3dPoint> points)
{
    ON_3dPointArray out;
    for (const ON_3dPoint& p : points)
        out.Append(p);
    return out;
}

// A mesh from vertices and faces; a face of three indices is a triangle.
ON_Mesh MakeMesh(std::initializer_list<std::array<float, 3>> vertices, std::initializer_list<std::vector<int>> faces)
{
    ON_Mesh mesh;
    for (const auto& v : vertices)
        mesh.m_V.Append(ON_3fPoint(v[0], v[1], v[2]));
    for (const auto& f : faces) {
        ON_MeshFace face;
        face.vi[0] = f[0];
        face.vi[1] = f[1];
        face.vi[2] = f[2];
        face.vi[3] = f.size() > 3 ? f[3] : f[2];
        mesh.m_F.Append(face);
    }
    return mesh;
}

// Records the progress window's operations while it lives.
class ProgressRecorder
{
public:
    // Recording lasts from construction to destruction; copying is disabled so that only one
    // destructor clears the recorder.
    ProgressRecorder() { TVRProgress::SetCallRecorder(&lines); }
    ~ProgressRecorder() { TVRProgress::SetCallRecorder(nullptr); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;
    std::vector<std::wstring> lines;
};

// Builds the expected progress log. The window is always constructed and destroyed. Only when it
// is shown do SetMax, StartProgress, one StepIt per item and EndProgress appear. Any inside lines
// follow each step. For example, three items shown give 8 lines, and hidden ones give the
// constructor and destructor lines only.
std::vector<std::wstring> Window(const wchar_t* title, int items, bool shown, std::vector<std::wstring> inside = {})
{
    std::vector<std::wstring> lines = {L"TVRProgress(\"" + std::wstring(title) + L"\", \"\", 0, 100, NULL)"};
    if (shown) {
        lines.push_back(L"SetMax(" + std::to_wstring(items) + L")");
        lines.push_back(L"StartProgress()");
    }
    for (int i = 0; i < items; ++i) {
        if (shown)
            lines.push_back(L"StepIt(1)");
        if (!inside.empty())
            lines.insert(lines.end(), inside.begin(), inside.end());
    }
    if (shown)
        lines.push_back(L"EndProgress()");
    lines.push_back(L"~TVRProgress()");
    return lines;
}

// Joins lines with newlines, so that a failed comparison prints readable text.
std::string Narrow(const std::vector<std::wstring>& lines)
{
    std::string out;
    for (const std::wstring& line : lines)
        out += bridge_test::Narrow(CString(line.c_str())) + "\n";
    return out;
}

class SketchEntities : public HostTest
{
protected:
    // Each test starts with a one-body part, a marker error text and an empty call log, so the log
    // holds only the calls made by that test.
    void SetUp() override
    {
        HostTest::SetUp();
        doc = Open(PartModel({TriangleBody(L"Body")}));
        TVRSWON::SetLastErrorText(L"untouched");
        hostsim::ClearCallLog();
    }
    void TearDown() override
    {
        // Checks that no function under test has touched the last error text.
        EXPECT_EQ(CString(L"untouched"), TVRSWON::GetLastErrorText());
        doc.Release();
        HostTest::TearDown();
    }
    CComPtr<IHostModelDoc> doc;
};
}

// ---- one point, one line, one spline: the host's answer decides

struct SingleCase {
    const char* name;
    bool inject;
    HRESULT injected;
};
void PrintTo(const SingleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleEntity : public SketchEntities, public ::testing::WithParamInterface<SingleCase>
{
};

TEST_P(SingleEntity, PointGivesTheHostsCodeLineAndSplineOnlyZeroAsSuccess)
{
    const SingleCase& c = GetParam();
    if (c.inject) {
        hostsim::InjectFailure("IHostModelDoc::CreateSketchPoint", {c.injected});
        hostsim::InjectFailure("IHostModelDoc::CreateSketchLine", {c.injected});
        hostsim::InjectFailure("IHostModelDoc::CreateSketchSpline", {c.injected});
    }
    const HRESULT expectedCode = c.inject ? c.injected : S_OK;
    // The point function returns the host's code itself. Line and spline return 1 only for an
    // exact zero, so S_FALSE gives 0.
    const int expectedFlag = expectedCode == 0 ? 1 : 0;

    EXPECT_EQ(expectedCode, Released([&] { return TVRSWON::AddSketchPoint(doc, ON_3dPoint(1, 2, 3), 0.5); }));
    EXPECT_EQ(expectedFlag,
              Released([&] { return TVRSWON::AddSketchLine(doc, ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(-4, 0, 8)), 2.0); }));
    EXPECT_EQ(expectedFlag, Released([&] {
                  return TVRSWON::AddSketchSpline(doc, Points({{0, 0, 0}, {1, 2, 0}, {3, 1, -1}}), 10.0);
              }));

    // The scales show up in the arguments: (1, 2, 3) × 0.5 = (0.5, 1, 1.5), the line × 2, and the
    // spline × 10, with its point count of 3 first.
    const std::vector<std::string> log = {"IHostModelDoc::CreateSketchPoint(0.5, 1, 1.5)",
                                          "IHostModelDoc::CreateSketchLine(2, 4, 6, -8, 0, 16)",
                                          "IHostModelDoc::CreateSketchSpline(3, [0, 0, 0, 10, 20, 0, 30, 10, -10])"};
    EXPECT_EQ(log, hostsim::CallLog());
    // Entities are compared only when the host was left to answer on its own.
    if (!c.inject) {
        const std::vector<Entity> expected = {Point(0.5, 1, 1.5), Line({2, 4, 6}, {-8, 0, 16}),
                                              {Type::Spline, {0, 0, 0, 10, 20, 0, 30, 10, -10}}};
        EXPECT_EQ(expected, Entities(doc));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SingleEntity,
                         ::testing::Values(SingleCase{"Created", false, S_OK},
                                           SingleCase{"Refused", true, E_FAIL},
                                           SingleCase{"OtherFailure", true, E_INVALIDARG},
                                           // a success code that is not zero still counts as failure
                                           SingleCase{"NonZeroSuccess", true, S_FALSE},
                                           SingleCase{"ZeroWithoutWork", true, S_OK}),
                         [](const ::testing::TestParamInfo<SingleCase>& info) { return std::string(info.param.name); });

TEST_F(SketchEntities, ScaleOneHandsCoordinatesOnUnchanged)
{
    // Scale 1.0 with a value near the double limit and a long mantissa; exact equality shows that
    // the coordinates reach the host unchanged.
    const ON_3dPoint p(0.1, -1e-300, 12345.678901234567);
    EXPECT_EQ(0, TVRSWON::AddSketchPoint(doc, p, 1.0));
    EXPECT_EQ((std::vector<Entity>{Point(p.x, p.y, p.z)}), Entities(doc));
}

TEST_F(SketchEntities, EmptySplineIsAskedForWithCountZero)
{
    // The host refuses a spline without points; one that accepts it gives 1.
    EXPECT_EQ(0, Released([&] { return TVRSWON::AddSketchSpline(doc, ON_3dPointArray(), 1.0); }));
    hostsim::InjectFailure("IHostModelDoc::CreateSketchSpline", {S_OK});
    EXPECT_EQ(1, Released([&] { return TVRSWON::AddSketchSpline(doc, ON_3dPointArray(), 1.0); }));
    const std::vector<std::string> log(2, "IHostModelDoc::CreateSketchSpline(0, [])");
    EXPECT_EQ(log, hostsim::CallLog());
}

// ---- polyline: an open chain of lines, stopping at the first refusal

struct PolylineCase {
    const char* name;
    int points;           // taken from (0,0,0), (1,0,0), (1,1,0), (0,1,0)
    int failAt;           // the line the host refuses (0-based), -1 for none
    int result;
    // How many line calls reach the host.
    int lineCalls;
    // How many of the expected lines, counted from the first, end up in the document.
    int linesCreated;
};
void PrintTo(const PolylineCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolylineLines : public SketchEntities, public ::testing::WithParamInterface<PolylineCase>
{
};

TEST_P(PolylineLines, LinesBetweenConsecutivePoints)
{
    const PolylineCase& c = GetParam();
    const ON_3dPoint corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ON_3dPointArray points;
    for (int i = 0; i < c.points; ++i)
        points.Append(corners[i]);
    if (c.failAt >= 0)
        hostsim::InjectFailure("IHostModelDoc::CreateSketchLine", {E_FAIL, c.failAt, 1});

    EXPECT_EQ(c.result, Released([&] { return TVRSWON::AddSketchPolyline(doc, points, 3.0); }));
    EXPECT_EQ(static_cast<size_t>(c.lineCalls), hostsim::CallLog().size());
    // The three edges of the open chain at scale 3; a case keeps the first linesCreated of them.
    const std::vector<Entity> all = {Line({0, 0, 0}, {3, 0, 0}), Line({3, 0, 0}, {3, 3, 0}),
                                     Line({3, 3, 0}, {0, 3, 0})};
    EXPECT_EQ(std::vector<Entity>(all.begin(), all.begin() + c.linesCreated), Entities(doc));
}

INSTANTIATE_TEST_SUITE_P(Cases, PolylineLines,
                         ::testing::Values(PolylineCase{"NoPoint", 0, -1, 1, 0, 0},
                                           PolylineCase{"OnePoint", 1, -1, 1, 0, 0},
                                           PolylineCase{"TwoPoints", 2, -1, 1, 1, 1},
                                           PolylineCase{"FourPointsOpen", 4, -1, 1, 3, 3},
                                           // the first line stays, the third is not tried
                                           PolylineCase{"SecondOfThreeRefused", 4, 1, 0, 2, 1},
                                           PolylineCase{"FirstRefused", 4, 0, 0, 1, 0}),
                         [](const ::testing::TestParamInfo<PolylineCase>& info) { return std::string(info.param.name); });

// ---- many points, with or without the progress window

struct PointsCase {
    const char* name;
    int points;
    int show;
    bool hostRefusesAll;
};
void PrintTo(const PointsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManyPoints : public SketchEntities, public ::testing::WithParamInterface<PointsCase>
{
};

TEST_P(ManyPoints, OnePointEachWhateverTheHostSays)
{
    const PointsCase& c = GetParam();
    ON_3dPointArray points;
    std::vector<Entity> expected;
    for (int i = 0; i < c.points; ++i) {
        // Point i is (i, 2i, -i); scaled by 0.25 it must appear as (0.25i, 0.5i, -0.25i).
        points.Append(ON_3dPoint(i, 2 * i, -i));
        expected.push_back(Point(i * 0.25, 2 * i * 0.25, -i * 0.25));
    }
    if (c.hostRefusesAll) {
        // Every point call is refused: the result stays 1, each point is still asked for, and no
        // entity appears.
        hostsim::InjectFailure("IHostModelDoc::CreateSketchPoint");
        expected.clear();
    }

    ProgressRecorder progress;
    EXPECT_EQ(1, Released([&] { return TVRSWON::AddSketchPoints(doc, points, 0.25, c.show); }));
    EXPECT_EQ(Narrow(Window(L"Creating points", c.points, c.show != 0)), Narrow(progress.lines));
    EXPECT_EQ(static_cast<size_t>(c.points), hostsim::CallLog().size());
    EXPECT_EQ(expected, Entities(doc));
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyPoints,
                         ::testing::Values(PointsCase{"EmptyShown", 0, 1, false},
                                           PointsCase{"EmptyHidden", 0, 0, false},
                                           PointsCase{"ThreeShown", 3, 1, false},
                                           PointsCase{"ThreeShownAnyNonZeroFlag", 3, -5, false},
                                           PointsCase{"ThreeHidden", 3, 0, false},
                                           PointsCase{"AllRefusedShown", 3, 1, true}),
                         [](const ::testing::TestParamInfo<PointsCase>& info) { return std::string(info.param.name); });

// ---- mesh edges

struct MeshCase {
    const char* name;
    ON_Mesh mesh;
    // Expected lines, as the comment says; the window's item count equals the number of these
    // lines.
    std::vector<Entity> lines;  // in the topology's edge order, scale 2
};
void PrintTo(const MeshCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeshEdges : public SketchEntities, public ::testing::WithParamInterface<MeshCase>
{
};

TEST_P(MeshEdges, OneLinePerTopologicalEdge)
{
    const MeshCase& c = GetParam();
    // Runs hidden and then shown. The document is reopened after each round so that the second
    // round does not see the first round's lines.
    for (int show : {0, 1}) {
        SCOPED_TRACE(show);
        // A fresh copy each round, because drawing builds topology on the mesh it gets and keeps
        // it there, as a later test shows.
        ON_Mesh mesh = c.mesh;
        ProgressRecorder progress;
        EXPECT_EQ(1, Released([&] { return TVRSWON::AddMeshEdgeLines(doc, mesh, 2.0, show); }));
        EXPECT_EQ(c.lines, Entities(doc));
        EXPECT_EQ(Narrow(Window(L"Creating mesh", static_cast<int>(c.lines.size()), show != 0)),
                  Narrow(progress.lines));
        hostsim::CloseAllDocuments(app);
        doc = Open(PartModel({TriangleBody(L"Body")}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshEdges,
    ::testing::Values(
        MeshCase{"NoFaces", MakeMesh({{0, 0, 0}, {1, 0, 0}}, {}), {}},
        MeshCase{"NoVertices", ON_Mesh(), {}},
        MeshCase{"OneTriangle",
                 MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
                 {Line({0, 0, 0}, {2, 0, 0}), Line({0, 0, 0}, {0, 2, 0}), Line({2, 0, 0}, {0, 2, 0})}},
        // The shared edge 1-2 gives one line.
        MeshCase{"TwoTrianglesSharingAnEdge",
                 MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}),
                 {Line({0, 0, 0}, {2, 0, 0}), Line({0, 0, 0}, {0, 2, 0}), Line({2, 0, 0}, {0, 2, 0}),
                  Line({2, 0, 0}, {2, 2, 0}), Line({0, 2, 0}, {2, 2, 0})}},
        // Vertices 3 and 4 repeat 1 and 2: one topological vertex each, the first vertex of
        // each location gives the end point.
        MeshCase{"RepeatedVerticesAtOneLocation",
                 MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 5, 4}}),
                 {Line({0, 0, 0}, {2, 0, 0}), Line({0, 0, 0}, {0, 2, 0}), Line({2, 0, 0}, {0, 2, 0}),
                  Line({2, 0, 0}, {2, 2, 0}), Line({0, 2, 0}, {2, 2, 0})}},
        MeshCase{"Quad",
                 MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}),
                 {Line({0, 0, 0}, {2, 0, 0}), Line({0, 0, 0}, {0, 2, 0}), Line({2, 0, 0}, {2, 2, 0}),
                  Line({2, 2, 0}, {0, 2, 0})}},
        // A face naming vertices the mesh does not have gives no edge; the others still do.
        MeshCase{"FaceOutsideTheVertices",
                 MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 2, 99}, {-1, 0, 1}}),
                 {Line({0, 0, 0}, {2, 0, 0}), Line({0, 0, 0}, {0, 2, 0}), Line({2, 0, 0}, {0, 2, 0})}},
        // Single-precision vertices are widened before the scale.
        MeshCase{"WidenedVertices",
                 MakeMesh({{0.1f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.7f}}, {{0, 1, 2}}),
                 {Line({2.0 * 0.1f, 0, 0}, {0, 2.0 * 0.3f, 0}), Line({2.0 * 0.1f, 0, 0}, {0, 0, 2.0 * 0.7f}),
                  Line({0, 2.0 * 0.3f, 0}, {0, 0, 2.0 * 0.7f})}}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

TEST_F(SketchEntities, MeshEdgesGoOnWhenTheHostRefusesLines)
{
    ON_Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The first two line calls are refused; the third is still made, and only that edge, (1,0,0)
    // to (0,1,0), is created.
    hostsim::InjectFailure("IHostModelDoc::CreateSketchLine", {E_FAIL, 0, 2});
    EXPECT_EQ(1, Released([&] { return TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0); }));
    EXPECT_EQ(3u, hostsim::CallLog().size());
    EXPECT_EQ((std::vector<Entity>{Line({1, 0, 0}, {0, 1, 0})}), Entities(doc));
}

TEST_F(SketchEntities, MeshTopologyIsBuiltOnceAndKeptWithTheMesh)
{
    ON_Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The mesh starts without topology, so the first draw must build it.
    ASSERT_FALSE(mesh.TopologyExists());
    EXPECT_EQ(1, TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0));
    EXPECT_TRUE(mesh.TopologyExists());
    // Moving a corner onto another would leave one edge in a fresh topology; the kept one
    // still has three, so three lines show that it was not built again.
    mesh.m_V[2] = mesh.m_V[1];
    EXPECT_EQ(1, TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0));
    // Three lines from each draw.
    EXPECT_EQ(6u, Entities(doc).size());
}

// ---- many meshes

TEST_F(SketchEntities, MeshArrayDrawsEveryMeshWithoutInnerWindows)
{
    ON_ClassArray<ON_Mesh> meshes;
    meshes.Append(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    meshes.Append(MakeMesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}));

    // Each mesh opens its own "Creating mesh" window that is never shown and takes no steps,
    // whatever the outer flag.
    const std::vector<std::wstring> inner = Window(L"Creating mesh", 0, false);
    // The document is not reopened between the two rounds, so every line is created twice.
    for (int show : {1, 0}) {
        SCOPED_TRACE(show);
        ProgressRecorder progress;
        EXPECT_EQ(1, Released([&] { return TVRSWON::AddMeshArrayEdgeLines(doc, meshes, 1.0, show); }));
        EXPECT_EQ(Narrow(Window(L"Creating meshes", 2, show != 0, inner)), Narrow(progress.lines));
    }
    // Five lines for the second mesh: its two triangles share the edge from (6,0,0) to (5,1,0).
    const std::vector<Entity> once = {
        Line({0, 0, 0}, {1, 0, 0}), Line({0, 0, 0}, {0, 1, 0}), Line({1, 0, 0}, {0, 1, 0}),
        Line({5, 0, 0}, {6, 0, 0}), Line({5, 0, 0}, {5, 1, 0}), Line({6, 0, 0}, {5, 1, 0}),
        Line({6, 0, 0}, {6, 1, 0}), Line({5, 1, 0}, {6, 1, 0})};
    std::vector<Entity> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, Entities(doc));
}

TEST_F(SketchEntities, EmptyMeshArrayVisitsNothing)
{
    ProgressRecorder progress;
    // An empty array still shows its window with SetMax(0) and makes no host call.
    EXPECT_EQ(1, TVRSWON::AddMeshArrayEdgeLines(doc, ON_ClassArray<ON_Mesh>(), 1.0, 1));
    EXPECT_EQ(Narrow(Window(L"Creating meshes", 0, true)), Narrow(progress.lines));
    EXPECT_TRUE(hostsim::CallLog().empty());
}
