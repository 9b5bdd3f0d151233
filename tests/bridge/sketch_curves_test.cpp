// Sketch curves into openNURBS geometry: record arrays as the host gives them, consistent or
// not; the walk of an item chain.
#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
// A sketch that answers with given counts and record arrays. A record query copies no more
// numbers than its array holds and never more than the reported size.
class FakeSketch : public FakeObject<IHostSketch>
{
public:
    bool countsAnswer = true;  // false: every count query fails and leaves its outs untouched
    LONG lineCount = 0;
    LONG splineDoubles = 0, splineRecords = 0;
    LONG polylineDoubles = 0, polylineRecords = 0;
    std::vector<double> lines, splines, polylines;
    // The result each record query returns; anything other than S_OK is returned before a single
    // number is copied, so the caller's buffer stays as the caller left it.
    HRESULT recordsResult = S_OK;
    // Counts every record query, failed ones included, so a case can tell whether the reader asked
    // for records at all after looking at the counts.
    int recordQueries = 0;

    HRESULT STDMETHODCALLTYPE GetLineCount(LONG* count) override
    {
        if (!countsAnswer)
            return E_FAIL;
        *count = lineCount;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLineRecords(double* buffer) override
    {
        // The size is 12 numbers per line, multiplied in 64 bits so that a huge count cannot wrap:
        // 12 × 0x15555556 is 0x100000008, which a 32-bit product would cut to 8.
        return Fill(buffer, lines, 12LL * lineCount);
    }
    HRESULT STDMETHODCALLTYPE GetSplineRecordCounts(LONG* doubles, LONG* records) override
    {
        if (!countsAnswer)
            return E_FAIL;
        *doubles = splineDoubles;
        *records = splineRecords;
        return S_OK;
    }
    // For splines and polylines the reported size is the count of numbers itself, not a per-record
    // multiple.
    HRESULT STDMETHODCALLTYPE GetSplineRecords(double* buffer) override { return Fill(buffer, splines, splineDoubles); }
    HRESULT STDMETHODCALLTYPE GetPolylineRecordCounts(LONG* doubles, LONG* records) override
    {
        if (!countsAnswer)
            return E_FAIL;
        *doubles = polylineDoubles;
        *records = polylineRecords;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPolylineRecords(double* buffer) override
    {
        return Fill(buffer, polylines, polylineDoubles);
    }

private:
    // Copies min(values held, reported size) numbers, and zero numbers when the reported size is
    // zero or negative. For example, 19 held with 18 reported copies 18, and 16 held with 23
    // reported copies 16 and leaves the rest of the buffer unwritten.
    HRESULT Fill(double* buffer, const std::vector<double>& values, long long reported)
    {
        ++recordQueries;
        if (recordsResult != S_OK)
            return recordsResult;
        // A negative size is clamped to zero before the cast, because casting it straight to
        // size_t would give a huge bound.
        const size_t n = std::min(values.size(), static_cast<size_t>(reported > 0 ? reported : 0));
        // The buffer must hold at least n numbers; nothing past n is written.
        std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        return S_OK;
    }
};

using Numbers = std::vector<double>;
using Xyz = std::array<double, 3>;

// Joins records back to back in the given order, the way a host lays out several records in one
// array.
Numbers Concat(std::initializer_list<Numbers> parts)
{
    Numbers out;
    for (const Numbers& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A line record: six numbers that are not read, then start and end.
Numbers LineRecord(Xyz from, Xyz to, double filler = 77)
{
    // Positions 0 to 5 hold filler, 6 to 8 the start and 9 to 11 the end, so a changed filler must
    // not change the line that is read.
    return {filler, filler, filler, filler, filler, filler, from[0], from[1], from[2], to[0], to[1], to[2]};
}

// A spline record: six numbers that are not read, the point count, the points.
Numbers SplineRecord(const std::vector<Xyz>& points, double count = -1, double filler = 55)
{
    // Positions 0 to 5 hold filler, 6 the point count and 7 onward three numbers per point, so
    // three points make 7 + 9 = 16 numbers.
    Numbers out(6, filler);
    // -1 means the true point count. Any other value is written as given, including fractions, NaN
    // or numbers that disagree with the points, so a case can make the header lie.
    out.push_back(count != -1 ? count : static_cast<double>(points.size()));
    for (const Xyz& p : points)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A polyline record: one number not read, k, k + 6 numbers not read, the point count, the points.
Numbers PolylineRecord(int k, const std::vector<Xyz>& points, double count = -1)
{
    // Layout: 33 at position 0, k at 1, k + 6 fillers at 2 to k + 7, the count at k + 8 and points
    // from k + 9. With k = 0 and two points that makes 9 + 6 = 15 numbers.
    Numbers out = {33, static_cast<double>(k)};
    out.insert(out.end(), static_cast<size_t>(k + 6), 44.0);
    // The same -1 rule as the spline record, so a count can be fractional, negative or wrong.
    out.push_back(count != -1 ? count : static_cast<double>(points.size()));
    for (const Xyz& p : points)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Point i is (offset + i, i/2, -i), so no two points of one call repeat, and an offset keeps
// records apart. For example, Corners(2, 5) gives (5, 0, 0) and (6, 0.5, -1).
std::vector<Xyz> Corners(int n, double offset = 0)
{
    std::vector<Xyz> out;
    for (int i = 0; i < n; ++i)
        out.push_back({offset + i, i * 0.5, -static_cast<double>(i)});
    return out;
}

// A curve as plain numbers: order, knots, control points.
struct CurveData {
    int order = 0;
    Numbers knots;
    std::vector<Xyz> points;
    // Compares exact doubles, so the expected knots and points must match what the reader computes
    // bit for bit.
    bool operator==(const CurveData& o) const { return order == o.order && knots == o.knots && points == o.points; }
};
void PrintTo(const CurveData& c, std::ostream* os)
{
    *os << "order " << c.order << " knots [";
    for (double k : c.knots)
        *os << k << " ";
    *os << "] points " << c.points.size();
}

// A curve without control points is reduced to its order alone, which lets an empty result compare
// equal to a CurveData{} whose order is 0.
CurveData Data(const ON_NurbsCurve& curve)
{
    CurveData out;
    out.order = curve.Order();
    if (curve.CVCount() == 0)
        return out;
    for (int i = 0; i < curve.KnotCount(); ++i)
        out.knots.push_back(curve.Knot(i));
    for (int i = 0; i < curve.CVCount(); ++i) {
        ON_3dPoint p;
        curve.GetCV(i, p);
        out.points.push_back({p.x, p.y, p.z});
    }
    return out;
}

// The expected quadratic keeps the points as control points, with n + 1 knots: 0, then 0 to n - 2,
// then n - 2 again. Three points give 0 0 1 1, and five give 0 0 1 2 3 3.
CurveData Quadratic(const std::vector<Xyz>& points)
{
    CurveData c;
    c.order = 3;
    const int n = static_cast<int>(points.size());
    c.knots.push_back(0);
    for (int i = 0; i <= n - 2; ++i)
        c.knots.push_back(i);
    c.knots.push_back(n - 2);
    c.points = points;
    return c;
}
}

// ---- lines

struct LinesCase {
    // One row of the line table: what the host answers and what the reader must give back.
    const char* name;
    bool countsAnswer;
    LONG count;
    Numbers records;
    HRESULT recordsResult;
    // The expected return of the reader: 1 for success and 0 otherwise.
    int result;
    std::vector<std::array<Xyz, 2>> lines;
    // How many record queries the reader is expected to make; 0 shows that it stopped after the
    // count.
    int recordQueries;
};
void PrintTo(const LinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLines : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(ReadLines, OneLinePerRecordOrNothing)
{
    const LinesCase& c = GetParam();
    FakeSketch sketch;
    sketch.countsAnswer = c.countsAnswer;
    sketch.lineCount = c.count;
    sketch.lines = c.records;
    sketch.recordsResult = c.recordsResult;
    ON_ClassArray<ON_Line> lines;
    // A stale entry that must be gone afterwards, so a reader that appends instead of replacing
    // fails every case.
    lines.Append(ON_Line(ON_3dPoint(9, 9, 9), ON_3dPoint(8, 8, 8)));  // replaced or emptied
    // Set before the call and checked after it: no case, failing ones included, may change the
    // last error text.
    TVRSWON::SetLastErrorText(L"untouched");

    EXPECT_EQ(c.result, TVRSWON::ReadSketchLines(&sketch, lines));
    std::vector<std::array<Xyz, 2>> got;
    for (int i = 0; i < lines.Count(); ++i)
        got.push_back({Xyz{lines[i].from.x, lines[i].from.y, lines[i].from.z},
                       Xyz{lines[i].to.x, lines[i].to.y, lines[i].to.z}});
    EXPECT_EQ(c.lines, got);
    EXPECT_EQ(c.recordQueries, sketch.recordQueries);
    // The sketch's reference count must be back at one after the call, whatever path the reader
    // took.
    EXPECT_EQ(1, sketch.refs);
    EXPECT_EQ(CString(L"untouched"), TVRSWON::GetLastErrorText());
}

// The cases cover a count query that fails, a record query that fails or returns S_FALSE, and
// counts that are zero, negative or too large for their size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLines,
    ::testing::Values(
        LinesCase{"NoLines", true, 0, {}, S_OK, 0, {}, 0},
        LinesCase{"CountQueryFails", false, 5, {}, S_OK, 0, {}, 0},
        LinesCase{"TwoRecordsInOrder", true, 2,
                  Concat({LineRecord({1, 2, 3}, {4, 5, 6}), LineRecord({-1, 0, 0.5}, {7, 8, 9}, -3)}), S_OK, 1,
                  {{Xyz{1, 2, 3}, Xyz{4, 5, 6}}, {Xyz{-1, 0, 0.5}, Xyz{7, 8, 9}}}, 1},
        LinesCase{"RecordQueryFails", true, 2, Concat({LineRecord({1, 2, 3}, {4, 5, 6}), LineRecord({0, 0, 0}, {1, 1, 1})}),
                  E_FAIL, 0, {}, 1},
        LinesCase{"RecordQueryNonZeroSuccess", true, 1, LineRecord({1, 2, 3}, {4, 5, 6}), S_FALSE, 0, {}, 1},
        LinesCase{"NegativeCount", true, -4, {}, S_OK, 0, {}, 0},
        // 12 x count does not fit 32 bits (as a 32-bit product it would wrap to 8).
        LinesCase{"CountWhoseSizeOverflows", true, 0x15555556, LineRecord({1, 2, 3}, {4, 5, 6}), S_OK, 0, {}, 0},
        LinesCase{"LargestCount", true, LONG_MAX, {}, S_OK, 0, {}, 0}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// ---- splines

struct SplinesCase {
    const char* name;
    Numbers records;
    // -1 is replaced by the size of records in the test body, so only cases that make the host lie
    // give a number.
    LONG doubles;   // -1: the array's size
    LONG records_;  // record count reported
    HRESULT recordsResult;
    int result;
    std::vector<CurveData> curves;
};
void PrintTo(const SplinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadSplines : public ::testing::TestWithParam<SplinesCase>
{
};

TEST_P(ReadSplines, OneCurvePerRecordOrNothing)
{
    const SplinesCase& c = GetParam();
    FakeSketch sketch;
    sketch.splines = c.records;
    // Resolves the -1 sentinel into the real array size.
    sketch.splineDoubles = c.doubles == -1 ? static_cast<LONG>(c.records.size()) : c.doubles;
    sketch.splineRecords = c.records_;
    sketch.recordsResult = c.recordsResult;
    ON_ClassArray<ON_NurbsCurve> curves;
    // A stale curve that must be gone after every case, empty results included.
    curves.AppendNew();

    EXPECT_EQ(c.result, TVRSWON::ReadSketchSplines(&sketch, curves));
    std::vector<CurveData> got;
    for (int i = 0; i < curves.Count(); ++i)
        got.push_back(Data(curves[i]));
    EXPECT_EQ(c.curves, got);
    EXPECT_EQ(1, sketch.refs);
}

namespace
{
// The expected curve for two points: order 2, knots 0 1 and the two points as control points.
CurveData Straight(Xyz a, Xyz b)
{
    CurveData c;
    c.order = 2;
    c.knots = {0, 1};
    c.points = {a, b};
    return c;
}
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSplines,
    ::testing::Values(
        // Three points: one quadratic span, knots 0 0 1 1; four points: 0 0 1 2 2.
        SplinesCase{"ThreePoints", SplineRecord(Corners(3)), -1, 1, S_OK, 1, {Quadratic(Corners(3))}},
        SplinesCase{"FourPoints", SplineRecord(Corners(4)), -1, 1, S_OK, 1, {Quadratic(Corners(4))}},
        // The second record starts 7 + 3 x 3 = 16 numbers after the first.
        SplinesCase{"ThreeThenFivePoints", Concat({SplineRecord(Corners(3)), SplineRecord(Corners(5, 10))}), -1, 2,
                    S_OK, 1, {Quadratic(Corners(3)), Quadratic(Corners(5, 10))}},
        SplinesCase{"CountTruncatedTowardZero", Concat({SplineRecord(Corners(3), 3.9), {0, 0, 0}}), -1, 1, S_OK, 1,
                    {Quadratic(Corners(3))}},
        // Fewer than three points: a straight curve through two, an empty curve for one or none;
        // every record keeps its place.
        SplinesCase{"TwoPointsGiveAStraightCurve",
                    Concat({SplineRecord(Corners(2)), SplineRecord(Corners(1)), SplineRecord({}),
                            SplineRecord(Corners(3))}),
                    -1, 4, S_OK, 1,
                    {Straight(Corners(2)[0], Corners(2)[1]), CurveData{}, CurveData{}, Quadratic(Corners(3))}},
        SplinesCase{"NoDoubles", {}, 0, 1, S_OK, 0, {}},
        SplinesCase{"NoRecords", SplineRecord(Corners(3)), -1, 0, S_OK, 0, {}},
        SplinesCase{"RecordQueryFails", SplineRecord(Corners(3)), -1, 1, E_FAIL, 0, {}},
        // Inconsistent hosts: nothing is read past the reported size, and nothing is kept.
        SplinesCase{"RecordReachesPastTheArray", SplineRecord(Corners(4)), 7 + 3 * 4 - 1, 1, S_OK, 0, {}},
        SplinesCase{"SecondRecordReachesPast", Concat({SplineRecord(Corners(3)), SplineRecord(Corners(3), 4)}), -1, 2,
                    S_OK, 0, {}},
        SplinesCase{"MoreRecordsThanTheArrayHolds", Concat({SplineRecord(Corners(3)), SplineRecord(Corners(3))}), -1, 3,
                    S_OK, 0, {}},
        SplinesCase{"RecordCountBeyondAnyArray", SplineRecord(Corners(3)), -1, LONG_MAX, S_OK, 0, {}},
        SplinesCase{"NegativePointCount", Concat({SplineRecord(Corners(3)), SplineRecord({}, -2)}), -1, 2, S_OK, 0, {}},
        SplinesCase{"PointCountNotANumber", SplineRecord({}, std::numeric_limits<double>::quiet_NaN()), -1, 1, S_OK,
                    0, {}},
        SplinesCase{"PointCountBeyond32Bits", SplineRecord({}, 4294967299.0), -1, 1, S_OK, 0, {}},
        // Numbers the host promised but did not fill read as zero: a record of no points.
        SplinesCase{"HostFillsLessThanPromised", SplineRecord(Corners(3)), 16 + 7, 2, S_OK, 1,
                    {Quadratic(Corners(3)), CurveData{}}},
        SplinesCase{"HeaderCutShort", Numbers{1, 2, 3, 4, 5, 6}, -1, 1, S_OK, 0, {}}),
    [](const ::testing::TestParamInfo<SplinesCase>& info) { return std::string(info.param.name); });

// ---- polylines

struct PolylinesCase {
    const char* name;
    Numbers records;
    LONG doubles;  // -1: the array's size
    // The record count the host reports.
    LONG records_;
    HRESULT recordsResult;
    int result;
    std::vector<std::vector<Xyz>> polylines;
};
void PrintTo(const PolylinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadPolylines : public ::testing::TestWithParam<PolylinesCase>
{
};

TEST_P(ReadPolylines, OnePolylinePerRecordOrNothing)
{
    const PolylinesCase& c = GetParam();
    FakeSketch sketch;
    sketch.polylines = c.records;
    sketch.polylineDoubles = c.doubles == -1 ? static_cast<LONG>(c.records.size()) : c.doubles;
    sketch.polylineRecords = c.records_;
    // Applies the record result from the case.
    sketch.recordsResult = c.recordsResult;
    ON_ClassArray<ON_Polyline> polylines;
    // A stale polyline holding one point, which must be gone after every case.
    polylines.AppendNew().Append(ON_3dPoint(1, 1, 1));

    EXPECT_EQ(c.result, TVRSWON::ReadSketchPolylines(&sketch, polylines));
    std::vector<std::vector<Xyz>> got;
    for (int i = 0; i < polylines.Count(); ++i) {
        got.emplace_back();
        for (int j = 0; j < polylines[i].Count(); ++j)
            got.back().push_back({polylines[i][j].x, polylines[i][j].y, polylines[i][j].z});
    }
    EXPECT_EQ(c.polylines, got);
    EXPECT_EQ(1, sketch.refs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPolylines,
    ::testing::Values(
        // k = 0: the count at position 8, the first point at 9 to 11; k = 2: the count at 10.
        PolylinesCase{"KZero", PolylineRecord(0, Corners(2)), -1, 1, S_OK, 1, {Corners(2)}},
        PolylinesCase{"KTwoThenKZero", Concat({PolylineRecord(2, Corners(3)), PolylineRecord(0, Corners(2, 5))}), -1,
                      2, S_OK, 1, {Corners(3), Corners(2, 5)}},
        // A record without points still has its entry; a count of 0 or less takes no points.
        PolylinesCase{"RecordWithoutPoints",
                      Concat({PolylineRecord(1, {}), PolylineRecord(0, {}, -3), PolylineRecord(0, Corners(2))}), -1, 3,
                      S_OK, 1, {{}, {}, Corners(2)}},
        PolylinesCase{"CountTruncatedTowardZero", Concat({PolylineRecord(0, Corners(2), 2.9), {0, 0, 0}}), -1, 1, S_OK,
                      1, {Corners(2)}},
        PolylinesCase{"RecordQueryFails", PolylineRecord(0, Corners(2)), -1, 1, E_FAIL, 0, {}},
        PolylinesCase{"RecordQueryNonZeroSuccess", PolylineRecord(0, Corners(2)), -1, 1, S_FALSE, 0, {}},
        PolylinesCase{"NoDoubles", {}, 0, 1, S_OK, 0, {}},
        PolylinesCase{"NegativeRecordCount", PolylineRecord(0, Corners(2)), -1, -1, S_OK, 0, {}},
        PolylinesCase{"PointsReachPastTheArray", PolylineRecord(0, Corners(3)), 9 + 3 * 3 - 2, 1, S_OK, 0, {}},
        PolylinesCase{"KReachesPastTheArray", Concat({{33, 10}, Numbers(10, 44.0)}), -1, 1, S_OK, 0, {}},
        PolylinesCase{"HugeK", Concat({PolylineRecord(0, Corners(1)), {0, 2e9, 0, 0, 0, 0, 0, 0, 0, 0}}), -1, 2, S_OK,
                      0, {}},
        PolylinesCase{"NegativeK", Concat({{0, -5}, Numbers(12, 1.0)}), -1, 1, S_OK, 0, {}},
        PolylinesCase{"MoreRecordsThanTheArrayHolds", Concat({PolylineRecord(0, {}), PolylineRecord(0, {})}), -1, 3,
                      S_OK, 0, {}},
        PolylinesCase{"SecondRecordCutShort", Concat({PolylineRecord(0, Corners(2)), PolylineRecord(0, Corners(2))}),
                      2 * 15 - 1, 2, S_OK, 0, {}}),
    [](const ::testing::TestParamInfo<PolylinesCase>& info) { return std::string(info.param.name); });

// When the count queries fail, both readers must return 0 without ever asking for records.
TEST(ReadSketchCurves, CountQueriesThatFailGiveNothing)
{
    FakeSketch sketch;
    sketch.countsAnswer = false;
    ON_ClassArray<ON_NurbsCurve> curves;
    ON_ClassArray<ON_Polyline> polylines;
    EXPECT_EQ(0, TVRSWON::ReadSketchSplines(&sketch, curves));
    EXPECT_EQ(0, TVRSWON::ReadSketchPolylines(&sketch, polylines));
    EXPECT_EQ(0, curves.Count());
    EXPECT_EQ(0, polylines.Count());
    EXPECT_EQ(0, sketch.recordQueries);
}

// ---- item chains

namespace
{
using Log = std::vector<std::string>;

// Each fake appends "name.Method" to a shared log, so one log gives the order of calls across all
// objects.
class FakeDetail : public FakeObject<IHostDetailObject>
{
public:
    Log* log = nullptr;
    std::string name;
    LONG count = 0;
    HRESULT STDMETHODCALLTYPE GetCount(LONG* out) override
    {
        log->push_back(name + ".GetCount");
        *out = count;
        return S_OK;
    }
};

class FakeLinked : public FakeObject<IHostLinkedObject>
{
public:
    Log* log = nullptr;
    std::string name;
    IHostDetailObject* detail = nullptr;
    // Without a detail object, this returns E_FAIL with a null out.
    HRESULT STDMETHODCALLTYPE GetDetailObject(IHostDetailObject** out) override
    {
        log->push_back(name + ".GetDetailObject");
        *out = detail;
        if (detail)
            detail->AddRef();
        return detail ? S_OK : E_FAIL;
    }
};

class FakeExtra : public FakeObject<IUnknown>
{
};

class FakeItem : public FakeObject<IHostChainItem>
{
public:
    Log* log = nullptr;
    std::string name;
    IHostLinkedObject* linked = nullptr;
    IUnknown* extra = nullptr;
    IHostChainItem* next = nullptr;
    HRESULT nextResult = S_OK;
    HRESULT STDMETHODCALLTYPE GetLinkedObject(IHostLinkedObject** out) override
    {
        log->push_back(name + ".GetLinkedObject");
        *out = linked;
        if (linked)
            linked->AddRef();
        return linked ? S_OK : E_FAIL;
    }
    // Returns S_OK even when the extra object is null.
    HRESULT STDMETHODCALLTYPE GetExtraObject(IUnknown** out) override
    {
        log->push_back(name + ".GetExtraObject");
        *out = extra;
        if (extra)
            extra->AddRef();
        return S_OK;
    }
    // Clears the out before failing, so a failed next query never hands out an item.
    HRESULT STDMETHODCALLTYPE GetNextItem(IHostChainItem** out) override
    {
        log->push_back(name + ".GetNextItem");
        *out = nullptr;
        if (nextResult != S_OK)
            return nextResult;
        *out = next;
        if (next)
            next->AddRef();
        return S_OK;
    }
};

class FakeOwner : public FakeObject<IHostChainOwner>
{
public:
    Log* log = nullptr;
    IHostChainItem* first = nullptr;
    HRESULT STDMETHODCALLTYPE GetFirstItem(IHostChainItem** out) override
    {
        log->push_back("owner.GetFirstItem");
        *out = first;
        if (first)
            first->AddRef();
        return S_OK;
    }
};

// What one item of a chain gives.
struct ItemAnswer {
    // false: this item has no linked object, and the detail and count queries are skipped.
    bool linked = true;
    bool detail = true;
    // Only a positive count is expected to lead to an extra-object query.
    LONG count = 0;
    HRESULT nextResult = S_OK;  // of this item's next-item query
};

struct ChainCase {
    const char* name;
    std::vector<ItemAnswer> items;
    // The exact sequence of calls expected in the shared log.
    Log queries;
};
void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class WalkChain : public ::testing::TestWithParam<ChainCase>
{
};
}

TEST_P(WalkChain, QueriesEachItemInOrderAndGivesEverythingBack)
{
    const ChainCase& c = GetParam();
    Log log;
    const size_t n = c.items.size();
    // Every fake is allocated up front and the vectors are never resized, so the pointers wired
    // between them below stay valid.
    std::vector<FakeItem> items(n);
    std::vector<FakeLinked> linked(n);
    std::vector<FakeDetail> details(n);
    std::vector<FakeExtra> extras(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "item" + std::to_string(i);
        details[i].log = linked[i].log = items[i].log = &log;
        items[i].name = name;
        linked[i].name = name + ".linked";
        details[i].name = name + ".detail";
        details[i].count = c.items[i].count;
        linked[i].detail = c.items[i].detail ? &details[i] : nullptr;
        items[i].linked = c.items[i].linked ? &linked[i] : nullptr;
        items[i].extra = &extras[i];
        // Items are chained in vector order, and the last one has no next item.
        items[i].next = i + 1 < n ? &items[i + 1] : nullptr;
        items[i].nextResult = c.items[i].nextResult;
    }
    FakeOwner owner;
    owner.log = &log;
    // With no items, the owner's first item is null.
    owner.first = n ? &items[0] : nullptr;
    TVRSWON::SetLastErrorText(L"untouched");

    // The walk returns 1 in every case, including one where a next-item query fails.
    EXPECT_EQ(1, TVRSWON::WalkItemChain(&owner));
    EXPECT_EQ(c.queries, log);
    // Every fake must be back at one reference, so each object handed out during the walk must
    // have been given back.
    EXPECT_EQ(1, owner.refs);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(1, items[i].refs) << i;
        EXPECT_EQ(1, linked[i].refs) << i;
        EXPECT_EQ(1, details[i].refs) << i;
        EXPECT_EQ(1, extras[i].refs) << i;
    }
    EXPECT_EQ(CString(L"untouched"), TVRSWON::GetLastErrorText());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkChain,
    ::testing::Values(
        ChainCase{"NoItems", {}, {"owner.GetFirstItem"}},
        ChainCase{"CountZeroAsksNoFurtherObject",
                  {ItemAnswer{}},
                  {"owner.GetFirstItem", "item0.GetLinkedObject", "item0.linked.GetDetailObject",
                   "item0.detail.GetCount", "item0.GetNextItem"}},
        ChainCase{"TwoItems",
                  {ItemAnswer{true, true, 2}, ItemAnswer{true, true, 0}},
                  {"owner.GetFirstItem", "item0.GetLinkedObject", "item0.linked.GetDetailObject",
                   "item0.detail.GetCount", "item0.GetExtraObject", "item0.GetNextItem", "item1.GetLinkedObject",
                   "item1.linked.GetDetailObject", "item1.detail.GetCount", "item1.GetNextItem"}},
        // Missing steps are skipped (no count, no further object); the walk goes on.
        ChainCase{"ItemWithoutLinkedObject",
                  {ItemAnswer{false, true, 3}, ItemAnswer{true, true, 1}},
                  {"owner.GetFirstItem", "item0.GetLinkedObject", "item0.GetNextItem", "item1.GetLinkedObject",
                   "item1.linked.GetDetailObject", "item1.detail.GetCount", "item1.GetExtraObject",
                   "item1.GetNextItem"}},
        ChainCase{"LinkedObjectWithoutDetail",
                  {ItemAnswer{true, false, 3}, ItemAnswer{true, true, 1}},
                  {"owner.GetFirstItem", "item0.GetLinkedObject", "item0.linked.GetDetailObject", "item0.GetNextItem",
                   "item1.GetLinkedObject", "item1.linked.GetDetailObject", "item1.detail.GetCount",
                   "item1.GetExtraObject", "item1.GetNextItem"}},
        ChainCase{"NextQueryFailsEndsTheChain",
                  {ItemAnswer{true, true, 0, E_FAIL}, ItemAnswer{true, true, 1}},
                  {"owner.GetFirstItem", "item0.GetLinkedObject", "item0.linked.GetDetailObject",
                   "item0.detail.GetCount", "item0.GetNextItem"}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });
