// Sketch curves into openNURBS geometry: lines, splines and polylines from the host's record
// arrays; the walk of a host item chain.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "TVRSWON_internal.h"

using namespace tvrswon_detail;

namespace
{
constexpr long long LineRecordSize = 12;
constexpr long long SplineHeaderSize = 7;    // the point count stands at position 6
constexpr long long PolylineHeaderSize = 9;  // k + 9: the point count stands at position k + 8

// The host's record array: as many doubles as the host reported, zero until the host fills
// them (a host that fills fewer leaves zeros, not stale memory). Every read is checked
// against that size.
class RecordArray
{
public:
    // False when the size is not above zero or the memory cannot be had.
    bool Allocate(long long count)
    {
        if (count <= 0 || static_cast<unsigned long long>(count) > SIZE_MAX / sizeof(double))
            return false;
        // calloc: fresh pages of a large block are zero already and are not touched here.
        m_values.reset(static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double))));
        m_count = m_values ? count : 0;
        return m_values != nullptr;
    }
    double* Data() { return m_values.get(); }
    long long Count() const { return m_count; }
    // True when the numbers [first, first + length) lie inside the array.
    bool Holds(long long first, long long length) const
    {
        return first >= 0 && length >= 0 && first <= m_count && length <= m_count - first;
    }
    double operator[](long long i) const { return m_values.get()[static_cast<size_t>(i)]; }
    ON_3dPoint Point(long long first) const { return ON_3dPoint((*this)[first], (*this)[first + 1], (*this)[first + 2]); }

private:
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    std::unique_ptr<double, Free> m_values;
    long long m_count = 0;
};

// A count stored in a record, truncated toward zero to 32 bits (INT_MIN when it does not fit).
int RecordCount(const RecordArray& values, long long position)
{
    return TruncateToInt32(values[position]);
}
}

int TVRSWON::ReadSketchLines(IHostSketch* sketch, ON_ClassArray<ON_Line>& lines)
{
    lines.Destroy();
    if (!sketch)
        return 0;

    long count = 0;
    sketch->GetLineCount(&count);
    // The line array's number of doubles must fit a 32-bit count, as the other kinds' do.
    if (count <= 0 || count > INT_MAX / LineRecordSize)
        return 0;

    try {
        RecordArray values;
        if (!values.Allocate(LineRecordSize * count) || sketch->GetLineRecords(values.Data()) != S_OK)
            return 0;
        lines.Reserve(static_cast<size_t>(count));
        for (long long r = 0; r < count; ++r) {
            const long long first = r * LineRecordSize;
            lines.Append(ON_Line(values.Point(first + 6), values.Point(first + 9)));
        }
    } catch (const std::bad_alloc&) {
        lines.Destroy();
        return 0;
    }
    return 1;
}

int TVRSWON::ReadSketchSplines(IHostSketch* sketch, ON_ClassArray<ON_NurbsCurve>& curves)
{
    curves.Destroy();
    if (!sketch)
        return 0;

    long doubleCount = 0;
    long recordCount = 0;
    sketch->GetSplineRecordCounts(&doubleCount, &recordCount);
    if (doubleCount <= 0 || recordCount <= 0 || recordCount > doubleCount / SplineHeaderSize)
        return 0;

    try {
        RecordArray values;
        if (!values.Allocate(doubleCount) || sketch->GetSplineRecords(values.Data()) != S_OK)
            return 0;
        long long first = 0;
        for (long r = 0; r < recordCount; ++r) {
            if (!values.Holds(first, SplineHeaderSize)) {
                curves.Destroy();
                return 0;
            }
            const int n = RecordCount(values, first + 6);
            if (n < 0 || !values.Holds(first + SplineHeaderSize, 3LL * n)) {
                curves.Destroy();
                return 0;
            }
            ON_NurbsCurve curve;
            if (n >= 2) {
                ON_SimpleArray<ON_3dPoint> points(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    points.Append(values.Point(first + SplineHeaderSize + 3LL * i));
                // Quadratic through three points or more; two points give the straight curve
                // of order 2 between them.
                curve.CreateClampedUniformNurbs(3, n >= 3 ? 3 : 2, n, points.Array(), 1.0);
            }
            // A record of fewer than two points gives an empty curve, so that every record
            // still has its entry.
            curves.Append(curve);
            first += SplineHeaderSize + 3LL * n;
        }
    } catch (const std::bad_alloc&) {
        curves.Destroy();
        return 0;
    }
    return 1;
}

int TVRSWON::ReadSketchPolylines(IHostSketch* sketch, ON_ClassArray<ON_Polyline>& polylines)
{
    polylines.Destroy();
    if (!sketch)
        return 0;

    long doubleCount = 0;
    long recordCount = 0;
    sketch->GetPolylineRecordCounts(&doubleCount, &recordCount);
    if (doubleCount <= 0 || recordCount <= 0 || recordCount > doubleCount / PolylineHeaderSize)
        return 0;

    try {
        RecordArray values;
        if (!values.Allocate(doubleCount) || sketch->GetPolylineRecords(values.Data()) != S_OK)
            return 0;
        ON_Polyline work;
        long long first = 0;
        for (long r = 0; r < recordCount; ++r) {
            if (!values.Holds(first, 2)) {
                polylines.Destroy();
                return 0;
            }
            const int k = RecordCount(values, first + 1);
            if (k < 0 || !values.Holds(first, PolylineHeaderSize + k)) {
                polylines.Destroy();
                return 0;
            }
            const long long countPosition = first + k + 8;
            const int n = RecordCount(values, countPosition);
            // No points (a count of 0 or less) still gives an entry for the record.
            const long long pointNumbers = n > 0 ? 3LL * n : 0;
            if (!values.Holds(countPosition + 1, pointNumbers)) {
                polylines.Destroy();
                return 0;
            }
            work.Empty();
            for (long long i = 0; i < pointNumbers; i += 3)
                work.Append(values.Point(countPosition + 1 + i));
            polylines.Append(work);
            first = countPosition + 1 + pointNumbers;
        }
    } catch (const std::bad_alloc&) {
        polylines.Destroy();
        return 0;
    }
    return 1;
}

int TVRSWON::WalkItemChain(IHostChainOwner* owner)
{
    if (!owner)
        return 1;

    CComPtr<IHostChainItem> item;
    owner->GetFirstItem(&item);
    while (item) {
        // An item without its linked object, or a linked object without its detail object,
        // gives no count; the walk goes on with the next item.
        CComPtr<IHostLinkedObject> linked;
        item->GetLinkedObject(&linked);
        CComPtr<IHostDetailObject> detail;
        if (linked)
            linked->GetDetailObject(&detail);
        long count = 0;
        if (detail)
            detail->GetCount(&count);
        if (count > 0) {
            CComPtr<IUnknown> extra;
            item->GetExtraObject(&extra);
        }
        detail.Release();
        linked.Release();

        CComPtr<IHostChainItem> next;
        if (FAILED(item->GetNextItem(&next)))
            break;
        item = std::move(next);
    }
    return 1;
}
