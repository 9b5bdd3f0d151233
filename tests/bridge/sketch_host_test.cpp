// Sketch curves and item chains read from the host simulator: what a sketch holds comes back
// through the readers, inconsistent answers give nothing, every host object is given back.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
using Type = hostsim::SketchEntity::Type;
using Xyz = std::array<double, 3>;
using Points = std::vector<Xyz>;

// Flattens the points into the entity's coordinate list, three numbers per point in the given
// order; LineA becomes 0, 0, 0, 10, 0, 0.
hostsim::SketchEntity Entity(Type type, const Points& points)
{
    hostsim::SketchEntity e;
    e.type = type;
    for (const Xyz& p : points)
        e.coordinates.insert(e.coordinates.end(), p.begin(), p.end());
    return e;
}

// Copies the polyline's vertices in index order, so an empty polyline gives an empty list.
Points PolylinePoints(const ON_Polyline& polyline)
{
    Points out;
    for (int i = 0; i < polyline.Count(); ++i)
        out.push_back({polyline[i].x, polyline[i].y, polyline[i].z});
    return out;
}

// Reads the control points by index through GetCV, in the curve's own order.
Points ControlPoints(const ON_NurbsCurve& curve)
{
    Points out;
    for (int i = 0; i < curve.CVCount(); ++i) {
        ON_3dPoint p;
        curve.GetCV(i, p);
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

// Evaluates the curve at parameter t; the test passes the domain ends to check where the curve
// starts and ends.
Xyz At(const ON_NurbsCurve& curve, double t)
{
    ON_3dPoint p;
    curve.EvPoint(t, p);
    return {p.x, p.y, p.z};
}

// Lines, splines and polylines mixed, the way a drawing holds them; the polylines' records
// carry 0, 1, 2, 3 and again 0 extra numbers.
const Points LineA = {{0, 0, 0}, {10, 0, 0}};
// These fractions are exact in binary, so the exact comparisons below can pass only if the reader
// copies the numbers unchanged.
const Points LineB = {{-1.5, 2.25, 3}, {4, -5, 6.125}};
const Points Poly0 = {{0, 0, 0}, {1, 0, 0}};
// A polyline record with no points; the reader still has to give it back as an empty polyline
// rather than drop it.
const Points Poly1 = {};
const Points Poly2 = {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}};
// A single point: a polyline too short to draw, which is still expected back.
const Points Poly3 = {{7, 7, 7}};
const Points Poly4 = {{1, 2, 3}, {4, 5, 6}};
const Points Spline2 = {{0, 0, 0}, {3, 4, 0}};
const Points Spline3 = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
// Five points, but the curve's order stays 3: five control points at order 3 give 5 - 3 + 1 = 3
// spans, hence the domain 0 .. 3 checked below.
const Points Spline5 = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}};

// Builds a model holding one sketch. Its leading Point entity matches none of the three readers,
// so the counts below leave it out: 2 lines, 5 polylines and 3 splines.
std::shared_ptr<hostsim::Model> DrawingModel()
{
    hostsim::Sketch sketch;
    // The kinds are interleaved, so each reader has to pick out its own kind and keep the sketch's
    // order within it.
    sketch.entities = {Entity(Type::Point, {{5, 5, 5}}),  Entity(Type::Line, LineA),
                       Entity(Type::Polyline, Poly0),    Entity(Type::Spline, Spline2),
                       Entity(Type::Line, LineB),        Entity(Type::Polyline, Poly1),
                       Entity(Type::Spline, Spline3),    Entity(Type::Polyline, Poly2),
                       Entity(Type::Polyline, Poly3),    Entity(Type::Polyline, Poly4),
                       Entity(Type::Spline, Spline5)};
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Drawing;
    model->sketches.push_back(sketch);
    return model;
}

class HostSketch : public HostTest
{
protected:
    // Records a non-fatal failure when the document has no sketch and then returns a null pointer,
    // so each caller asserts on the result before using it.
    CComPtr<IHostSketch> FirstSketch(IHostModelDoc* doc)
    {
        auto sketches = hostsim::Sketches(doc);
        EXPECT_FALSE(sketches.empty());
        return sketches.empty() ? CComPtr<IHostSketch>() : sketches[0];
    }
};
}

TEST_F(HostSketch, ReadersGiveBackWhatTheSketchHolds)
{
    CComPtr<IHostModelDoc> doc = Open(DrawingModel());
    CComPtr<IHostSketch> sketch = FirstSketch(doc);
    ASSERT_TRUE(sketch);

    ON_ClassArray<ON_Line> lines;
    EXPECT_EQ(1, Released([&] { return TVRSWON::ReadSketchLines(sketch, lines); }));
    ASSERT_EQ(2, lines.Count());
    // Both ends are compared exactly and in from/to order, and line i must be the i-th line entity
    // of the sketch.
    EXPECT_EQ((Points{{lines[0].from.x, lines[0].from.y, lines[0].from.z}, {lines[0].to.x, lines[0].to.y, lines[0].to.z}}),
              LineA);
    EXPECT_EQ((Points{{lines[1].from.x, lines[1].from.y, lines[1].from.z}, {lines[1].to.x, lines[1].to.y, lines[1].to.z}}),
              LineB);

    ON_ClassArray<ON_Polyline> polylines;
    EXPECT_EQ(1, Released([&] { return TVRSWON::ReadSketchPolylines(sketch, polylines); }));
    // Nothing is dropped for having too few points: the empty and single-point polylines count
    // among the five.
    ASSERT_EQ(5, polylines.Count());
    const Points expectedPolylines[] = {Poly0, Poly1, Poly2, Poly3, Poly4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expectedPolylines[i], PolylinePoints(polylines[i])) << i;

    // Each spline is a clamped curve through its first and last point, its points as control
    // points; two points give the straight curve between them.
    ON_ClassArray<ON_NurbsCurve> curves;
    EXPECT_EQ(1, Released([&] { return TVRSWON::ReadSketchSplines(sketch, curves); }));
    ASSERT_EQ(3, curves.Count());
    const Points* expectedSplines[] = {&Spline2, &Spline3, &Spline5};
    // The order follows the point count up to 3: two points give 2, three give 3, and five still
    // give 3.
    const int orders[] = {2, 3, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Points& points = *expectedSplines[i];
        EXPECT_EQ(orders[i], curves[i].Order());
        EXPECT_EQ(points, ControlPoints(curves[i]));
        // Exact equality at both domain ends holds only for a curve clamped at its first and last
        // control point.
        EXPECT_EQ(points.front(), At(curves[i], curves[i].Domain()[0]));
        EXPECT_EQ(points.back(), At(curves[i], curves[i].Domain()[1]));
        EXPECT_TRUE(curves[i].IsValid());
    }
    EXPECT_EQ(0.0, curves[2].Domain()[0]);
    EXPECT_EQ(3.0, curves[2].Domain()[1]);
}

TEST_F(HostSketch, SketchWithoutAKindGivesNothingOfIt)
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Drawing;
    hostsim::Sketch sketch;
    sketch.entities = {Entity(Type::Point, {{1, 2, 3}})};
    model->sketches.push_back(sketch);
    CComPtr<IHostModelDoc> doc = Open(model);
    CComPtr<IHostSketch> host = FirstSketch(doc);
    ASSERT_TRUE(host);

    ON_ClassArray<ON_Line> lines;
    // Each array starts with one element, so a passing test shows that the reader empties the
    // array rather than only leaving it unchanged.
    lines.AppendNew();
    ON_ClassArray<ON_NurbsCurve> curves;
    curves.AppendNew();
    ON_ClassArray<ON_Polyline> polylines;
    polylines.AppendNew();
    // Cleared here so that the log holds only the three readers' queries and none from opening the
    // document.
    hostsim::ClearCallLog();
    EXPECT_EQ(0, Released([&] { return TVRSWON::ReadSketchLines(host, lines); }));
    EXPECT_EQ(0, Released([&] { return TVRSWON::ReadSketchSplines(host, curves); }));
    EXPECT_EQ(0, Released([&] { return TVRSWON::ReadSketchPolylines(host, polylines); }));
    EXPECT_EQ(0, lines.Count());
    EXPECT_EQ(0, curves.Count());
    EXPECT_EQ(0, polylines.Count());
    // Each reader asks for its count once and, on finding none, asks the host for nothing more.
    const std::vector<std::string> log = {"IHostSketch::GetLineCount()", "IHostSketch::GetSplineRecordCounts()",
                                          "IHostSketch::GetPolylineRecordCounts()"};
    EXPECT_EQ(log, hostsim::CallLog());
}

// A host that fails a query, or answers with records that do not fit what it promised.
struct BrokenCase {
    const char* name;
    const char* failing;  // injected failure, or null
    // The result the failing method returns; S_FALSE is a success code that the spline reader must
    // still treat as a failure.
    HRESULT injected;
    bool raw;             // the raw answer below in place of the sketch's own
    // Picks the reader to run and the curve kind whose answer the raw answer replaces.
    hostsim::SketchCurveKind kind;
    hostsim::RawSketchAnswer answer;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenSketch : public HostSketch, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenSketch, ReadersGiveZeroAndAnEmptyArray)
{
    const BrokenCase& c = GetParam();
    CComPtr<IHostModelDoc> doc = Open(DrawingModel());
    CComPtr<IHostSketch> sketch = FirstSketch(doc);
    ASSERT_TRUE(sketch);
    // The raw answer is installed before any failure is injected, and the call installing it must
    // itself succeed.
    if (c.raw) {
        ASSERT_EQ(S_OK, hostsim::SetRawSketchAnswer(sketch, c.kind, c.answer));
    }
    if (c.failing)
        hostsim::InjectFailure(c.failing, {c.injected});

    // Both values start at -1, so a kind the switch does not handle fails both expectations
    // instead of passing silently.
    int result = -1, count = -1;
    switch (c.kind) {
    case hostsim::SketchCurveKind::Line: {
        ON_ClassArray<ON_Line> lines;
        result = Released([&] { return TVRSWON::ReadSketchLines(sketch, lines); });
        count = lines.Count();
        break;
    }
    case hostsim::SketchCurveKind::Spline: {
        ON_ClassArray<ON_NurbsCurve> curves;
        result = Released([&] { return TVRSWON::ReadSketchSplines(sketch, curves); });
        count = curves.Count();
        break;
    }
    case hostsim::SketchCurveKind::Polyline: {
        ON_ClassArray<ON_Polyline> polylines;
        result = Released([&] { return TVRSWON::ReadSketchPolylines(sketch, polylines); });
        count = polylines.Count();
        break;
    }
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, count);
    // This line runs only when no ASSERT above has returned early from the test.
    hostsim::ClearRawSketchAnswers(sketch);
}

namespace
{
using Kind = hostsim::SketchCurveKind;
// Builds a spline record: six leading numbers fixed across cases, the point count at index 6, then
// the coordinates. SplineRecord(4, nine numbers) is 7 + 9 = 16 long, matching the promised 16, so
// only the count of four points (needing 12 numbers) is at fault.
std::vector<double> SplineRecord(double n, std::vector<double> coordinates)
{
    std::vector<double> r = {1, 4, 1, 0, 0, 0, n};
    r.insert(r.end(), coordinates.begin(), coordinates.end());
    return r;
}
}

// Each raw answer gives the promised length, the record count and the numbers themselves. The name
// generator uses each case's name, so names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSketch,
    ::testing::Values(
        BrokenCase{"LineCountFails", "IHostSketch::GetLineCount", E_FAIL, false, Kind::Line, {}},
        BrokenCase{"LineRecordsFail", "IHostSketch::GetLineRecords", E_FAIL, false, Kind::Line, {}},
        BrokenCase{"SplineRecordsFail", "IHostSketch::GetSplineRecords", E_FAIL, false, Kind::Spline, {}},
        BrokenCase{"SplineRecordsNonZeroSuccess", "IHostSketch::GetSplineRecords", S_FALSE, false, Kind::Spline, {}},
        BrokenCase{"PolylineRecordsFail", "IHostSketch::GetPolylineRecords", E_FAIL, false, Kind::Polyline, {}},
        // The record says four points where the array holds three.
        BrokenCase{"SplinePointsPastTheArray", nullptr, S_OK, true, Kind::Spline,
                   {16, 1, SplineRecord(4, {0, 0, 0, 1, 1, 1, 2, 2, 2})}},
        BrokenCase{"SplineCountNegative", nullptr, S_OK, true, Kind::Spline,
                   {16, 1, SplineRecord(-3, {0, 0, 0, 1, 1, 1, 2, 2, 2})}},
        // The host promises 32 numbers and gives 16: the rest reads as zero, and the fourth
        // record runs past the promised length.
        BrokenCase{"RecordsRunPastThePromisedLength", nullptr, S_OK, true, Kind::Spline,
                   {32, 4, SplineRecord(3, {0, 0, 0, 1, 1, 1, 2, 2, 2})}},
        BrokenCase{"PolylineExtraCountPastTheArray", nullptr, S_OK, true, Kind::Polyline,
                   {12, 1, {1, 50, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}}},
        BrokenCase{"PolylineRecordCountBeyondTheArray", nullptr, S_OK, true, Kind::Polyline,
                   {9, 4, {1, 0, 3, 1, 0, 0, 0, 0, 0}}},
        BrokenCase{"NegativeLineCount", nullptr, S_OK, true, Kind::Line, {0, -2, {}}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// ---- item chains

TEST_F(HostSketch, ChainWalkQueriesInOrderAndGivesEverythingBack)
{
    auto model = std::make_shared<hostsim::Model>();
    hostsim::Chain empty;
    hostsim::Chain chain;
    // An item's first field is the count its detail object reports, followed by whether the linked
    // object, the detail object and the further object come back, as the log comments below trace.
    chain.items = {hostsim::ChainItem{2, true, true, true}, hostsim::ChainItem{0, true, true, true},
                   hostsim::ChainItem{5, false, true, true}, hostsim::ChainItem{5, true, false, true},
                   hostsim::ChainItem{1, true, true, false}};
    // The empty chain comes first: walking it makes only the GetFirstItem query, and the walk
    // still reports success.
    model->chains = {empty, chain};
    CComPtr<IHostModelDoc> doc = Open(model);
    auto owners = hostsim::ChainOwners(doc);
    ASSERT_EQ(2u, owners.size());

    hostsim::ClearCallLog();
    // An owner without items is not a failure; the walk returns 1.
    EXPECT_EQ(1, Released([&] { return TVRSWON::WalkItemChain(owners[0]); }));
    EXPECT_EQ(std::vector<std::string>{"IHostChainOwner::GetFirstItem()"}, hostsim::CallLog());

    hostsim::ClearCallLog();
    EXPECT_EQ(1, Released([&] { return TVRSWON::WalkItemChain(owners[1]); }));
    const std::string item = "IHostChainItem::", linked = "IHostLinkedObject::", detail = "IHostDetailObject::";
    const std::vector<std::string> expected = {
        "IHostChainOwner::GetFirstItem()",
        // count 2: the further object is asked for
        item + "GetLinkedObject()", linked + "GetDetailObject()", detail + "GetCount()", item + "GetExtraObject()",
        item + "GetNextItem()",
        // count 0: it is not
        item + "GetLinkedObject()", linked + "GetDetailObject()", detail + "GetCount()", item + "GetNextItem()",
        // no linked object: no count, on to the next item
        item + "GetLinkedObject()", item + "GetNextItem()",
        // no detail object: no count, on to the next item
        item + "GetLinkedObject()", linked + "GetDetailObject()", item + "GetNextItem()",
        // a further object that does not come back changes nothing
        item + "GetLinkedObject()", linked + "GetDetailObject()", detail + "GetCount()", item + "GetExtraObject()",
        item + "GetNextItem()"};
    EXPECT_EQ(expected, hostsim::CallLog());
}

TEST_F(HostSketch, ChainWalkEndsWhereTheNextItemCannotBeHad)
{
    auto model = std::make_shared<hostsim::Model>();
    hostsim::Chain chain;
    // Default items; only the injected failure below decides where the walk stops.
    chain.items = {hostsim::ChainItem{}, hostsim::ChainItem{}, hostsim::ChainItem{}};
    model->chains = {chain};
    CComPtr<IHostModelDoc> doc = Open(model);
    auto owners = hostsim::ChainOwners(doc);
    ASSERT_EQ(1u, owners.size());
    // One GetNextItem call succeeds and the next one fails. The first item therefore reaches the
    // second, the second's query fails, and the third item is never visited.
    hostsim::InjectFailure("IHostChainItem::GetNextItem", {E_FAIL, 1, 1});

    hostsim::ClearCallLog();
    // A walk that stops early on a failed query still returns 1.
    EXPECT_EQ(1, Released([&] { return TVRSWON::WalkItemChain(owners[0]); }));
    size_t items = 0;
    for (const std::string& line : hostsim::CallLog())
        items += line == "IHostChainItem::GetLinkedObject()";
    EXPECT_EQ(2u, items) << "the second item's next query failed";
}

// ---- mesh edges, end to end

TEST_F(HostSketch, ClosedBoxOfTwelveTrianglesDrawsEighteenLines)
{
    // The host's own box at the lowest quality: 12 triangles whose corners meet exactly.
    hostsim::Body box;
    box.name = L"Box";
    hostsim::Primitive primitive;
    primitive.size[0] = 1;
    primitive.size[1] = 2;
    primitive.size[2] = 3;
    box.primitive = primitive;
    auto part = PartModel({box});
    part->meshingQuality = 0;
    CComPtr<IHostModelDoc> doc = Open(part);
    ON_Mesh mesh;
    // The mesh is taken outside Released, so only the object handling of the edge-drawing call
    // below is under test.
    ASSERT_EQ(1, TVRSWON::GetMeshFromBody(FirstBody(doc), mesh));
    ASSERT_EQ(12, mesh.m_F.Count());

    // 10.0 multiplies every coordinate, as the checks below use 10 * size for the corners.
    EXPECT_EQ(1, Released([&] { return TVRSWON::AddMeshEdgeLines(doc, mesh, 10.0, 0); }));
    CComPtr<IHostSketch> sketch = hostsim::ActiveSketch(doc);
    ASSERT_TRUE(sketch);
    ON_ClassArray<ON_Line> lines;
    ASSERT_EQ(1, TVRSWON::ReadSketchLines(sketch, lines));
    // Each of the 12 triangles has 3 edges, 36 in all. In a closed mesh every edge is shared by
    // two triangles, leaving 18 distinct lines: 12 box edges plus one diagonal on each of the 6
    // faces.
    ASSERT_EQ(18, lines.Count());

    // Every line joins two corners of the box (scaled by 10); no two lines join the same two;
    // twelve are the box's edges (one coordinate differs) and six its faces' diagonals (two differ).
    std::set<std::pair<Xyz, Xyz>> seen;
    int edges = 0, diagonals = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        const Xyz a = {lines[i].from.x, lines[i].from.y, lines[i].from.z};
        const Xyz b = {lines[i].to.x, lines[i].to.y, lines[i].to.z};
        int differ = 0;
        for (int k = 0; k < 3; ++k) {
            // A corner coordinate is either 0 or ten times the box size along that axis; along z
            // that is 0 or 30.
            const double size = 10.0 * primitive.size[k];
            EXPECT_TRUE(a[k] == 0 || a[k] == size) << i;
            EXPECT_TRUE(b[k] == 0 || b[k] == size) << i;
            // Counts the axes along which the two ends differ: one for a box edge, two for a face
            // diagonal, and three would mean a diagonal through the body.
            differ += a[k] != b[k];
        }
        // The smaller end goes first in the key, so a line and its reverse count as the same line.
        EXPECT_TRUE(seen.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a)).second) << "line " << i << " repeats";
        edges += differ == 1;
        diagonals += differ == 2;
    }
    EXPECT_EQ(12, edges);
    EXPECT_EQ(6, diagonals);
}
