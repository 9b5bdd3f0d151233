// Sketches of the simulated host: creation calls and the active sketch, the record arrays that
// IHostSketch serves, raw answers, failure injection, model-file sketches, and the document
// utilities the bridge uses beside them (length unit, the older active-document accessor).
#include <cmath>
#include <limits>

#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A sentinel written into out-numbers and buffers before a call, so that comparing afterwards
// shows whether the call wrote there; the tables rely on no number the simulator serves being
// equal to it.
constexpr double kUntouched = -777;

// One sketch holding every kind: entity numbers 1 point, 2..3 lines, 4..8 polylines, 9..10 splines.
const char* const kSketchedPart = R"({"kind": "part", "sketches": [
  {"name": "Plan",
   "points": [[9, 9, 9]],
   "lines": [[0, 0, 0, 1, 2, 3], [-1, -2, -3, 4, 5, 6]],
   "polylines": [[0, 0, 0, 1, 0, 0], [1, 1, 1], [], [2, 0, 0, 2, 1, 0, 2, 2, 0], [5, 5, 5, 6, 6, 6]],
   "splines": [[0, 0, 0, 1, 1, 0, 2, 0, 0], [7, 7, 7, 8, 8, 8]]},
  {"name": "Second", "lines": [[1, 1, 1, 2, 2, 2]]}
]})";

// What a count query and a record query of one kind give, through one sketch object.
struct Served {
    // Both results start as a failure code; the switch in Serve covers the three kinds, so each is
    // overwritten by the real answer.
    HRESULT countResult = E_FAIL, recordResult = E_FAIL;
    // Starting at the sentinel lets a count query that fails without writing be told apart from
    // one that answers zero; for lines, doubles is never asked and keeps the sentinel.
    long doubles = kUntouched, records = kUntouched;  // lines: records is the line count
    std::vector<double> buffer;
};

// Asks the counts, then fills a buffer of what they promise plus `slack` guard numbers.
Served Serve(IHostSketch* sketch, SketchCurveKind kind, size_t slack = 4)
{
    // Every call goes through the one sketch object passed in, so the record query is answered
    // against the count that object just gave.
    Served out;
    long long size = 0;
    if (kind == SketchCurveKind::Line) {
        out.countResult = sketch->GetLineCount(&out.records);
        // A line record is twelve numbers (entity number, type, sketch, three zeros, start, end),
        // so two lines promise 24 doubles. If the count was left at the sentinel, nothing is
        // promised and the buffer is only the slack.
        size = out.records == kUntouched ? 0 : 12LL * out.records;
    } else {
        out.countResult = kind == SketchCurveKind::Spline ? sketch->GetSplineRecordCounts(&out.doubles, &out.records)
                                                          : sketch->GetPolylineRecordCounts(&out.doubles, &out.records);
        // Splines and polylines give the double count directly, so it is the buffer size as it
        // stands.
        size = out.doubles == kUntouched ? 0 : out.doubles;
    }
    // Negative counts, which raw answers can give (-3 lines, -5 doubles), clamp to zero before the
    // cast to size_t; with the default slack the buffer is then four sentinels.
    out.buffer.assign(static_cast<size_t>(std::max(size, 0LL)) + slack, kUntouched);
    // The record query runs even after a failed count query, so the tests can check that it then
    // refuses and fills nothing.
    switch (kind) {
    case SketchCurveKind::Line: out.recordResult = sketch->GetLineRecords(out.buffer.data()); break;
    case SketchCurveKind::Spline: out.recordResult = sketch->GetSplineRecords(out.buffer.data()); break;
    case SketchCurveKind::Polyline: out.recordResult = sketch->GetPolylineRecords(out.buffer.data()); break;
    }
    return out;
}

// Builds the expected buffer: the numbers a query should write, then the same `slack` sentinels
// that Serve adds, so an equality check also proves nothing was written past the promise.
std::vector<double> Guard(std::vector<double> numbers, size_t slack = 4)
{
    numbers.insert(numbers.end(), slack, kUntouched);
    return numbers;
}

// ---- creation calls --------------------------------------------------------------

struct CreateCase {
    const char* name;
    SketchEntity::Type type;
    std::vector<double> coordinates;  // as the call takes them
    // NegativeSplineCount passes -3 with three numbers, so this count is sent to the host as is
    // and is not derived from the coordinates.
    long pointCount;                   // splines: the count passed (may disagree)
    HRESULT expected;
};

std::ostream& operator<<(std::ostream& out, const CreateCase& row) { return out << row.name; }

HRESULT CreateEntity(IHostModelDoc* doc, const CreateCase& row, IUnknown** entity)
{
    const auto& c = row.coordinates;
    switch (row.type) {
    case SketchEntity::Type::Point: return doc->CreateSketchPoint(c[0], c[1], c[2], entity);
    case SketchEntity::Type::Line: return doc->CreateSketchLine(c[0], c[1], c[2], c[3], c[4], c[5], entity);
    // An empty coordinate list becomes a null pointer; SplineWithoutCoordinates uses this to reach
    // the pointer check.
    default: return doc->CreateSketchSpline(row.pointCount, c.empty() ? nullptr : c.data(), entity);
    }
}

class SketchCreation : public testing::TestWithParam<CreateCase> {};

TEST_P(SketchCreation, AddsToTheActiveSketchOrRefusesWithoutTrace)
{
    const CreateCase& row = GetParam();
    // Taken outside the inner scope, so the comparison at the end shows that a created or refused
    // entity leaves no reference behind once app, doc and entities are released.
    const long before = LiveReferences();
    {
        auto app = NewApp();
        auto doc = OpenJson(app, kSketchedPart);
        ASSERT_EQ(Sketches(doc).size(), 2u);
        // Opening a file gives its two sketches but no active one; the first created entity makes
        // it.
        EXPECT_FALSE(ActiveSketch(doc));

        // A non-null stale value shows that a refused call clears the out-pointer rather than
        // leaving it.
        IUnknown* raw = reinterpret_cast<IUnknown*>(0x10);  // a stale value
        EXPECT_EQ(CreateEntity(doc, row, &raw), row.expected);
        CComPtr<IUnknown> entity;
        // Attach takes the reference the call returned without adding another, so the CComPtr
        // releases exactly that one at scope end.
        entity.Attach(raw);
        if (row.expected != S_OK) {
            EXPECT_FALSE(entity);
            EXPECT_EQ(Sketches(doc).size(), 2u);  // no sketch made
            EXPECT_FALSE(ActiveSketch(doc));
            EXPECT_TRUE(SketchEntities(doc).empty());
            return;
        }
        ASSERT_TRUE(entity);
        auto sketches = Sketches(doc);
        // The new active sketch is listed after the file's two, at index 2.
        ASSERT_EQ(sketches.size(), 3u);  // the active sketch comes after the file's
        auto entities = SketchEntitiesOf(sketches[2]);
        ASSERT_EQ(entities.size(), 1u);
        EXPECT_EQ(entities[0].type, row.type);
        EXPECT_EQ(entities[0].coordinates, row.coordinates);
        // SketchEntities of the document counts one here, so the file sketches' eleven entities
        // are not among them.
        EXPECT_EQ(SketchEntities(doc).size(), 1u);
        // A second entity joins the same sketch; the file's sketches stay as they were.
        CComPtr<IUnknown> second;
        // This second call, with the same document, must not start another sketch: the count stays
        // three.
        EXPECT_EQ(doc->CreateSketchPoint(4, 5, 6, &second), S_OK);
        EXPECT_EQ(Sketches(doc).size(), 3u);
        EXPECT_EQ(SketchEntities(doc).size(), 2u);
        // The file's first sketch keeps its ten entities: one point, two lines, five polylines and
        // two splines.
        EXPECT_EQ(SketchEntitiesOf(Sketches(doc)[0]).size(), 10u);
    }
    EXPECT_EQ(LiveReferences(), before);
}

// Finite extremes such as 1e300 and -1e-300 are accepted; only NaN and infinite coordinates and
// splines of fewer than two points are refused. EmptySpline (count 0, null pointer) gets
// E_INVALIDARG while SplineWithoutCoordinates (count 2, null pointer) gets E_POINTER, so the count
// is judged before the pointer.
INSTANTIATE_TEST_SUITE_P(
    Table, SketchCreation,
    testing::Values(CreateCase{"Point", SketchEntity::Type::Point, {1, -2, 3.5}, 0, S_OK},
                    CreateCase{"Line", SketchEntity::Type::Line, {0, 0, 0, 1e300, -1e-300, 2}, 0, S_OK},
                    CreateCase{"TwoPointSpline", SketchEntity::Type::Spline, {0, 0, 0, 1, 2, 3}, 2, S_OK},
                    CreateCase{"FourPointSpline", SketchEntity::Type::Spline, {0, 0, 0, 1, 2, 3, 4, 4, 4, 5, 0, 0}, 4,
                               S_OK},
                    CreateCase{"OnePointSpline", SketchEntity::Type::Spline, {1, 2, 3}, 1, E_INVALIDARG},
                    CreateCase{"EmptySpline", SketchEntity::Type::Spline, {}, 0, E_INVALIDARG},
                    CreateCase{"NegativeSplineCount", SketchEntity::Type::Spline, {1, 2, 3}, -3, E_INVALIDARG},
                    CreateCase{"SplineWithoutCoordinates", SketchEntity::Type::Spline, {}, 2, E_POINTER},
                    CreateCase{"PointNaN", SketchEntity::Type::Point, {0, kNaN, 0}, 0, E_INVALIDARG},
                    CreateCase{"LineInfinite", SketchEntity::Type::Line, {0, 0, 0, 1, 1, -kInf}, 0, E_INVALIDARG},
                    CreateCase{"SplineNaN", SketchEntity::Type::Spline, {0, 0, 0, 1, 1, 1, 2, kNaN, 2}, 3,
                               E_INVALIDARG}),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// ---- the records a sketch serves -------------------------------------------------

struct RecordCase {
    const char* name;
    SketchCurveKind kind;
    long doubles;  // lines: not asked
    long records;
    std::vector<double> numbers;
};

std::ostream& operator<<(std::ostream& out, const RecordCase& row) { return out << row.name; }

class SketchRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(SketchRecords, FollowTheLayoutsWithTheSimulatorsOwnNumbers)
{
    const RecordCase& row = GetParam();
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    // Index 0 is the sketch named Plan, which holds every kind.
    auto sketch = Sketches(doc)[0];
    Served served = Serve(sketch, row.kind);
    EXPECT_EQ(served.countResult, S_OK);
    EXPECT_EQ(served.recordResult, S_OK);
    EXPECT_EQ(served.records, row.records);
    if (row.kind != SketchCurveKind::Line) {
        EXPECT_EQ(served.doubles, row.doubles);
    }
    // Four trailing sentinels in the expectation prove the query wrote exactly the promised
    // numbers.
    EXPECT_EQ(served.buffer, Guard(row.numbers));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SketchRecords,
    testing::Values(
        // entity number, type 2, sketch 1, three zeros, start, end
        RecordCase{"Lines", SketchCurveKind::Line, 0, 2,
                   {2, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3,  //
                    3, 2, 1, 0, 0, 0, -1, -2, -3, 4, 5, 6}},
        // entity number, type 4, sketch 1, three zeros, n, points
        RecordCase{"Splines", SketchCurveKind::Spline, 16 + 13, 2,
                   {9, 4, 1, 0, 0, 0, 3, 0, 0, 0, 1, 1, 0, 2, 0, 0,  //
                    10, 4, 1, 0, 0, 0, 2, 7, 7, 7, 8, 8, 8}},
        // entity number, k, type 3, sketch 1, four zeros, k times -1, n, points; k = 0, 1, 2, 3, 0
        RecordCase{"Polylines", SketchCurveKind::Polyline, 15 + 13 + 11 + 21 + 15, 5,
                   {4, 0, 3, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0,                  //
                    5, 1, 3, 1, 0, 0, 0, 0, -1, 1, 1, 1, 1,                       //
                    6, 2, 3, 1, 0, 0, 0, 0, -1, -1, 0,                            //
                    7, 3, 3, 1, 0, 0, 0, 0, -1, -1, -1, 3, 2, 0, 0, 2, 1, 0, 2, 2, 0,  //
                    8, 0, 3, 1, 0, 0, 0, 0, 2, 5, 5, 5, 6, 6, 6}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(SketchRecords, AnEmptySketchGivesZeroCountsAndFillsNothing)
{
    auto app = NewApp();
    // This sketch holds only a point, and no record query serves points, so all three kinds are
    // empty.
    auto doc = OpenJson(app, R"({"kind":"part","sketches":[{"points":[[1,2,3]]}]})");
    auto sketch = Sketches(doc)[0];
    for (auto kind : {SketchCurveKind::Line, SketchCurveKind::Spline, SketchCurveKind::Polyline}) {
        Served served = Serve(sketch, kind);
        EXPECT_EQ(served.records, 0);
        if (kind != SketchCurveKind::Line) {
        EXPECT_EQ(served.doubles, 0);
    }
        EXPECT_EQ(served.recordResult, S_OK);
        // With zero promised, the buffer is only the four untouched guard numbers.
        EXPECT_EQ(served.buffer, Guard({}));
    }
    // Nothing promised: a NULL buffer is fine.
    long count = -1;
    EXPECT_EQ(sketch->GetLineCount(&count), S_OK);
    // The count query just before promised zero records, and the record query then accepts a null
    // buffer.
    EXPECT_EQ(sketch->GetLineRecords(nullptr), S_OK);
}

TEST(SketchRecords, CreatedEntitiesAreServedFromTheActiveSketch)
{
    auto app = NewApp();
    auto doc = OpenJson(app, R"({"kind":"part"})");
    CComPtr<IUnknown> a, b, c;
    ASSERT_EQ(doc->CreateSketchLine(1, 2, 3, 4, 5, 6, &a), S_OK);
    const double points[9] = {0, 0, 0, 1, 1, 1, 2, 0, 2};
    ASSERT_EQ(doc->CreateSketchSpline(3, points, &b), S_OK);
    ASSERT_EQ(doc->CreateSketchPoint(7, 8, 9, &c), S_OK);
    auto sketch = ActiveSketch(doc);
    ASSERT_TRUE(sketch);
    EXPECT_EQ(Serve(sketch, SketchCurveKind::Line).buffer, Guard({1, 2, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Serve(sketch, SketchCurveKind::Spline).buffer,
              Guard({2, 4, 1, 0, 0, 0, 3, 0, 0, 0, 1, 1, 1, 2, 0, 2}));
}

// ---- what a record query may write -----------------------------------------------

TEST(SketchRecords, ARecordQueryNeverWritesPastTheLastCountItGave)
{
    auto app = NewApp();
    auto doc = OpenJson(app, R"({"kind":"part"})");
    CComPtr<IUnknown> entity;
    ASSERT_EQ(doc->CreateSketchLine(1, 1, 1, 2, 2, 2, &entity), S_OK);
    auto sketch = ActiveSketch(doc);
    // Before any count query the object promised nothing.
    std::vector<double> buffer(30, kUntouched);
    // No count query has been made through this object yet, so the record query refuses with
    // E_UNEXPECTED and the whole buffer keeps its sentinels.
    EXPECT_EQ(sketch->GetLineRecords(buffer.data()), E_UNEXPECTED);
    EXPECT_EQ(buffer, std::vector<double>(30, kUntouched));
    long count = 0;
    ASSERT_EQ(sketch->GetLineCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    // The sketch grows after the count: the caller's buffer still holds one record.
    entity.Release();
    ASSERT_EQ(doc->CreateSketchLine(3, 3, 3, 4, 4, 4, &entity), S_OK);
    // Although the sketch now holds two lines, only the one record promised by the last count is
    // written; the other 18 numbers stay sentinels.
    EXPECT_EQ(sketch->GetLineRecords(buffer.data()), S_OK);
    EXPECT_EQ(buffer, Guard({1, 2, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2}, 18));
}

struct RawCase {
    const char* name;
    SketchCurveKind kind;
    long doubleCount, recordCount;
    std::vector<double> records;
    // Where promised exceeds this list, the missing positions are expected as sentinels, as the
    // test pads below.
    std::vector<double> filled;  // the buffer after the record query, guard numbers excluded
};

std::ostream& operator<<(std::ostream& out, const RawCase& row) { return out << row.name; }

class RawSketchAnswers : public testing::TestWithParam<RawCase> {};

TEST_P(RawSketchAnswers, AreGivenAsSetAndCutAtThePromise)
{
    const RawCase& row = GetParam();
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    auto sketch = Sketches(doc)[0];
    RawSketchAnswer answer;
    answer.doubleCount = row.doubleCount;
    answer.recordCount = row.recordCount;
    answer.records = row.records;
    // The raw answer replaces the counts and the array the sketch serves for that kind.
    ASSERT_EQ(SetRawSketchAnswer(sketch, row.kind, answer), S_OK);
    // Another object of the same sketch gives the same answers.
    auto other = Sketches(doc)[0];
    Served served = Serve(other, row.kind);
    EXPECT_EQ(served.countResult, S_OK);
    EXPECT_EQ(served.recordResult, S_OK);
    EXPECT_EQ(served.records, row.recordCount);
    if (row.kind != SketchCurveKind::Line) {
        EXPECT_EQ(served.doubles, row.doubleCount);
    }
    std::vector<double> expected = row.filled;
    // A promise larger than the array leaves the rest of the caller's buffer as it was.
    const long long promised = row.kind == SketchCurveKind::Line ? 12LL * row.recordCount
                                                                 : row.doubleCount;
    if (promised > static_cast<long long>(expected.size()))
        expected.resize(static_cast<size_t>(promised), kUntouched);
    EXPECT_EQ(served.buffer, Guard(expected));

    // After clearing, the sketch again serves its own data: Plan's two lines.
    ClearRawSketchAnswers(sketch);
    EXPECT_EQ(Serve(other, SketchCurveKind::Line).records, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawSketchAnswers,
    testing::Values(
        RawCase{"LineCountLargerThanTheArray", SketchCurveKind::Line, 0, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        RawCase{"LineArrayLongerThanTheCount", SketchCurveKind::Line, 0, 1, std::vector<double>(30, 5.0),
                std::vector<double>(12, 5.0)},
        RawCase{"NegativeLineCount", SketchCurveKind::Line, 0, -3, {1, 2, 3}, {}},
        RawCase{"NegativePointCountInASpline", SketchCurveKind::Spline, 7, 1, {0, 0, 0, 0, 0, 0, -2},
                {0, 0, 0, 0, 0, 0, -2}},
        RawCase{"SplineRecordsThatDoNotFit", SketchCurveKind::Spline, 10, 3, {0, 0, 0, 0, 0, 0, 1, 4, 5, 6},
                {0, 0, 0, 0, 0, 0, 1, 4, 5, 6}},
        RawCase{"SplineCountBeyondTheArray", SketchCurveKind::Spline, 13, 1, {0, 0, 0, 0, 0, 0, 2, 1, 1, 1},
                {0, 0, 0, 0, 0, 0, 2, 1, 1, 1}},
        RawCase{"NegativeDoubleCount", SketchCurveKind::Polyline, -5, 1, {0, 0}, {}},
        RawCase{"NegativeKInAPolyline", SketchCurveKind::Polyline, 9, 1, {0, -4, 0, 0, 0, 0, 0, 0, 0},
                {0, -4, 0, 0, 0, 0, 0, 0, 0}},
        RawCase{"FractionalCountsInAPolyline", SketchCurveKind::Polyline, 12, 1,
                {0, 0.9, 0, 0, 0, 0, 0, 0, 1.7, 1, 2, 3}, {0, 0.9, 0, 0, 0, 0, 0, 0, 1.7, 1, 2, 3}}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

TEST(RawSketchAnswers, OnlyForSimulatorSketches)
{
    // A null sketch is refused, and the listing helpers give empty results for null.
    EXPECT_EQ(SetRawSketchAnswer(nullptr, SketchCurveKind::Line, {}), E_INVALIDARG);
    EXPECT_TRUE(SketchEntitiesOf(nullptr).empty());
    EXPECT_TRUE(Sketches(nullptr).empty());
}

// ---- failure injection and the call log ------------------------------------------

struct InjectionCase {
    const char* operation;
    HRESULT result;
};

std::ostream& operator<<(std::ostream& out, const InjectionCase& row) { return out << row.operation; }

class SketchFailures : public testing::TestWithParam<InjectionCase> {};

// The named operation answers the injected code instead of working (no entity, no sketch
// change, out-numbers and buffers untouched); every other operation works.
TEST_P(SketchFailures, ReplaceTheWorkAndTouchNothing)
{
    // Declared before the application and document, so it is destroyed after them, at the end of
    // the test.
    FailureScope scope;
    const InjectionCase& row = GetParam();
    const std::string injected = row.operation;
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    auto sketch = Sketches(doc)[0];
    // The injected result is passed as a list of one code.
    InjectFailure(row.operation, {row.result});

    const double spline[6] = {0, 0, 0, 1, 1, 1};
    const char* const creators[] = {"IHostModelDoc::CreateSketchPoint", "IHostModelDoc::CreateSketchLine",
                                    "IHostModelDoc::CreateSketchSpline"};
    size_t added = 0;
    for (int kind = 0; kind < 3; ++kind) {
        // A stale non-null value shows that a failing creation call writes null.
        IUnknown* raw = reinterpret_cast<IUnknown*>(0x10);
        const HRESULT hr = kind == 0   ? doc->CreateSketchPoint(1, 2, 3, &raw)
                           : kind == 1 ? doc->CreateSketchLine(1, 2, 3, 4, 5, 6, &raw)
                                       : doc->CreateSketchSpline(2, spline, &raw);
        CComPtr<IUnknown> entity;
        entity.Attach(raw);
        // Only the creation call whose full name matches the injected operation is expected to
        // fail.
        const bool fails = injected == creators[kind];
        EXPECT_EQ(hr, fails ? row.result : S_OK) << creators[kind];
        EXPECT_EQ(entity.p == nullptr, fails) << creators[kind];
        added += fails ? 0 : 1;
    }
    // SketchEntities counts only what was created here, so it equals the number of creation calls
    // that worked.
    EXPECT_EQ(SketchEntities(doc).size(), added);

    const std::pair<SketchCurveKind, const char*> queries[] = {{SketchCurveKind::Line, "Line"},
                                                               {SketchCurveKind::Spline, "Spline"},
                                                               {SketchCurveKind::Polyline, "Polyline"}};
    for (const auto& [kind, word] : queries) {
        const std::string prefix = std::string("IHostSketch::Get") + word;
        // Builds the injection names, e.g. "IHostSketch::GetLineCount" for lines and
        // "IHostSketch::GetSplineRecordCounts" for splines.
        const std::string count = prefix + (kind == SketchCurveKind::Line ? "Count" : "RecordCounts");
        const std::string records = prefix + "Records";
        Served served = Serve(sketch, kind);
        if (injected == count) {
            EXPECT_EQ(served.countResult, row.result);
            // A failed count query leaves its out-numbers as sentinels; for lines, doubles was
            // never asked and stays a sentinel anyway.
            EXPECT_EQ(served.records, kUntouched);
            EXPECT_EQ(served.doubles, kUntouched);
            // Nothing was promised: the record query fills nothing.
            EXPECT_EQ(served.recordResult, E_UNEXPECTED);
        } else {
            EXPECT_EQ(served.countResult, S_OK) << count;
            // Plan holds lines, splines and polylines, so every count that works is positive.
            EXPECT_GT(served.records, 0) << count;
        }
        if (injected == records) {
            EXPECT_EQ(served.recordResult, row.result);
            // The injected record failure writes none of the buffer, guard numbers included.
            EXPECT_EQ(served.buffer, std::vector<double>(served.buffer.size(), kUntouched));
        } else if (injected != count) {
            EXPECT_EQ(served.recordResult, S_OK) << records;
            // The first number of the first record is an entity number, so a working query never
            // leaves it as the sentinel.
            EXPECT_NE(served.buffer[0], kUntouched) << records;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SketchFailures,
    testing::Values(InjectionCase{"IHostModelDoc::CreateSketchPoint", E_FAIL},
                    InjectionCase{"IHostModelDoc::CreateSketchLine", S_FALSE},
                    InjectionCase{"IHostModelDoc::CreateSketchSpline", E_OUTOFMEMORY},
                    InjectionCase{"IHostSketch::GetLineCount", E_FAIL},
                    InjectionCase{"IHostSketch::GetLineRecords", S_FALSE},
                    InjectionCase{"IHostSketch::GetSplineRecordCounts", S_FALSE},
                    InjectionCase{"IHostSketch::GetSplineRecords", E_FAIL},
                    InjectionCase{"IHostSketch::GetPolylineRecordCounts", E_UNEXPECTED},
                    InjectionCase{"IHostSketch::GetPolylineRecords", S_FALSE}),
    [](const testing::TestParamInfo<InjectionCase>& info) {
        std::string name = info.param.operation;
        // Keeps the part after "::", e.g. "GetLineCount", as the test name.
        return name.substr(name.find("::") + 2);
    });

TEST(SketchCallLog, RecordsTheQueriesWithoutTheirBuffers)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    // The second sketch, named Second, holds one line; the log is cleared just before so only
    // these calls appear.
    auto sketch = Sketches(doc)[1];
    ClearCallLog();
    Serve(sketch, SketchCurveKind::Line);
    Serve(sketch, SketchCurveKind::Spline);
    Serve(sketch, SketchCurveKind::Polyline);
    CComPtr<IUnknown> entity;
    doc->CreateSketchLine(1, 2, 3, 4, 5, 6.5, &entity);
    // Query calls are logged without any arguments, neither out-numbers nor buffers, while
    // creation calls list their coordinates, e.g. 6.5 as written.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{
                             "IHostSketch::GetLineCount()",
                             "IHostSketch::GetLineRecords()",
                             "IHostSketch::GetSplineRecordCounts()",
                             "IHostSketch::GetSplineRecords()",
                             "IHostSketch::GetPolylineRecordCounts()",
                             "IHostSketch::GetPolylineRecords()",
                             "IHostModelDoc::CreateSketchLine(1, 2, 3, 4, 5, 6.5)",
                         }));
}

TEST(SketchAccounting, SketchesAndEntitiesOutliveTheDocument)
{
    const long references = LiveReferences(), objects = LiveObjects();
    {
        auto app = NewApp();
        auto doc = OpenJson(app, kSketchedPart);
        CComPtr<IUnknown> entity;
        ASSERT_EQ(doc->CreateSketchPoint(1, 1, 1, &entity), S_OK);
        auto sketch = Sketches(doc)[0];
        // The document is released and closed while a sketch object and an entity are still held.
        doc.Release();
        CloseAllDocuments(app);
        // The held sketch still serves Plan's two lines after its document is closed.
        EXPECT_EQ(Serve(sketch, SketchCurveKind::Line).records, 2);
        EXPECT_EQ(SketchEntitiesOf(sketch).size(), 10u);
    }
    // Once the held sketch and entity go out of scope, both references and live objects return to
    // their starting counts.
    EXPECT_EQ(LiveReferences(), references);
    EXPECT_EQ(LiveObjects(), objects);
}

// ---- model files -------------------------------------------------------------------

TEST(SketchModelFiles, SketchesSurviveSaveCopyAs)
{
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    const std::wstring path = dir.File("copy.json");
    dir.Track(path);
    long result = -1;
    // The copy is written as a model file and read back below with LoadModelFile.
    ASSERT_EQ(doc->SaveCopyAs(CComBSTR(path.c_str()), 0, VARIANT_TRUE, VARIANT_TRUE, &result), S_OK);
    auto model = LoadModelFile(path);
    ASSERT_EQ(model->sketches.size(), 2u);
    EXPECT_EQ(model->sketches[0].name, std::optional<std::wstring>(L"Plan"));
    // The copy is compared with the parsed source, entity by entity, both by type and by
    // coordinates.
    const auto original = Parse(kSketchedPart);
    for (size_t s = 0; s < 2; ++s) {
        const auto& got = model->sketches[s].entities;
        const auto& want = original->sketches[s].entities;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, want[i].type);
            EXPECT_EQ(got[i].coordinates, want[i].coordinates);
        }
    }
}


// ---- document utilities --------------------------------------------------------------

struct UnitCase {
    long code;
    HRESULT expected;
};

class LengthUnits : public testing::TestWithParam<UnitCase> {};

TEST_P(LengthUnits, KnownCodesChangeTheUnitOthersChangeNothing)
{
    const UnitCase& row = GetParam();
    auto app = NewApp();
    // Two documents, one opened with unit 3 and one without a unit, must answer the same call
    // alike.
    auto withUnit = OpenJson(app, R"({"kind":"part","lengthUnit":3})");
    auto withoutUnit = OpenJson(app, R"({"kind":"assembly"})");
    EXPECT_EQ(withUnit->SetLengthUnit(row.code), row.expected);
    EXPECT_EQ(withoutUnit->SetLengthUnit(row.code), row.expected);
    long unit = kUntouched;
    EXPECT_EQ(withUnit->GetLengthUnit(&unit), S_OK);
    // Codes 0 to 4 are accepted; a refused code leaves the unit at 3.
    EXPECT_EQ(unit, row.expected == S_OK ? row.code : 3);
    unit = kUntouched;
    // A document without a unit answers S_FALSE and leaves the out-value untouched until a valid
    // unit has been set.
    EXPECT_EQ(withoutUnit->GetLengthUnit(&unit), row.expected == S_OK ? S_OK : S_FALSE);
    EXPECT_EQ(unit, row.expected == S_OK ? row.code : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Table, LengthUnits,
                         testing::Values(UnitCase{0, S_OK}, UnitCase{1, S_OK}, UnitCase{2, S_OK}, UnitCase{3, S_OK},
                                         UnitCase{4, S_OK}, UnitCase{5, E_INVALIDARG}, UnitCase{-1, E_INVALIDARG},
                                         UnitCase{std::numeric_limits<long>::min(), E_INVALIDARG}),
                         [](const testing::TestParamInfo<UnitCase>& info) {
                             // Negative codes are named by index because a minus sign cannot
                             // appear in a test name: -1 at index 6 becomes "Minus6".
                             return info.param.code < 0 ? "Minus" + std::to_string(info.index)
                                                        : "Code" + std::to_string(info.param.code);
                         });

TEST(DocumentUtilities, LegacyAccessorGivesTheActiveDocumentOrNone)
{
    const long before = LiveReferences();
    {
        auto app = NewApp();
        IHostModelDoc* raw = reinterpret_cast<IHostModelDoc*>(0x10);
        EXPECT_EQ(app->GetActiveDocumentLegacy(&raw), S_OK);
        // With no document open, the call succeeds and writes null over the stale value.
        EXPECT_EQ(raw, nullptr);
        auto first = OpenJson(app, R"({"kind":"part","title":"A"})");
        auto second = OpenJson(app, R"({"kind":"drawing","title":"B"})");
        CComPtr<IHostModelDoc> legacy;
        ASSERT_EQ(app->GetActiveDocumentLegacy(&legacy), S_OK);
        CComBSTR title;
        legacy->GetTitle(&title);
        // The active document is the one opened last, B, although it is a drawing and A is a part.
        EXPECT_STREQ(title.m_str, L"B");
        EXPECT_EQ(app->GetActiveDocumentLegacy(nullptr), E_POINTER);
        FailureScope scope;
        // The injection is made inside the scope so that the calls before it worked normally.
        InjectFailure("IHostApp::GetActiveDocumentLegacy", {E_FAIL});
        raw = reinterpret_cast<IHostModelDoc*>(0x10);
        EXPECT_EQ(app->GetActiveDocumentLegacy(&raw), E_FAIL);
        // An injected failure still writes null over the stale value.
        EXPECT_EQ(raw, nullptr);
    }
    // The legacy accessor's references, including the one held in legacy, are all released once
    // the scope ends.
    EXPECT_EQ(LiveReferences(), before);
}

}  // namespace
