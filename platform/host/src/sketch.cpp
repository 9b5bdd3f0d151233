// Sketches of the simulated documents: the creation calls' active sketch, the record arrays
// that IHostSketch serves, raw answers for tests, and the test views of both.
#include "sketch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hostsim {
namespace detail {
namespace {

// Type codes in the records' unread positions.
double TypeCode(SketchEntity::Type type)
{
    // Each of the four entity types maps to its own code, 1 to 4 in the order Point, Line,
    // Polyline, Spline.
    switch (type) {
    case SketchEntity::Type::Point: return 1;
    case SketchEntity::Type::Line: return 2;
    case SketchEntity::Type::Polyline: return 3;
    case SketchEntity::Type::Spline: return 4;
    }
    // Reached only for a Type value that no case names; the record then carries 0 in its type
    // position.
    return 0;
}

// Coordinates are x, y, z triples, and integer division drops a trailing partial triple: 7 numbers
// give 2 points.
size_t PointCount(const SketchEntity& entity) { return entity.coordinates.size() / 3; }

// The array one kind of curve of the sketch gives, and its number of records.
struct Records {
    std::vector<double> numbers;
    // The number of records appended, which differs from numbers.size() because records vary in
    // length.
    long count = 0;
};

// Walks every entity of the sketch in order and appends a record for each one of the requested
// kind. A record's first value is the entity's 1-based position among all entities, so for Point
// then Line the line is record number 2.
Records Build(const SketchData& data, SketchCurveKind kind)
{
    Records out;
    const auto& entities = data.sketch.entities;
    for (size_t i = 0; i < entities.size(); ++i) {
        const SketchEntity& entity = entities[i];
        const double number = static_cast<double>(i + 1), type = TypeCode(entity.type),
                     sketch = static_cast<double>(data.number);
        auto& n = out.numbers;
        if (kind == SketchCurveKind::Line && entity.type == SketchEntity::Type::Line) {
            // A line record is 6 header numbers followed by its coordinates; a two-point line thus
            // takes 12 numbers, the per-line size that GetLineCount promises.
            n.insert(n.end(), {number, type, sketch, 0, 0, 0});
        } else if (kind == SketchCurveKind::Spline && entity.type == SketchEntity::Type::Spline) {
            // A spline record adds its point count after the 6 header numbers, then its
            // coordinates.
            n.insert(n.end(), {number, type, sketch, 0, 0, 0, static_cast<double>(PointCount(entity))});
        } else if (kind == SketchCurveKind::Polyline && entity.type == SketchEntity::Type::Polyline) {
            // extra cycles 0, 1, 2, 3 over the polylines built so far. The third polyline (count
            // 2) gets header number, 2, type, sketch, 0, 0, 0, 0, then -1, -1, then its point
            // count and coordinates.
            const long extra = out.count % 4;
            n.insert(n.end(), {number, static_cast<double>(extra), type, sketch, 0, 0, 0, 0});
            n.insert(n.end(), static_cast<size_t>(extra), -1.0);
            n.push_back(static_cast<double>(PointCount(entity)));
        } else {
            // Entities of another kind add nothing and leave count unchanged.
            continue;
        }
        // The coordinates are copied whole, including any partial triple that the point count
        // leaves out.
        n.insert(n.end(), entity.coordinates.begin(), entity.coordinates.end());
        ++out.count;
    }
    return out;
}

class SketchEntityObject : public ComObject<IUnknown> {};

// Serves the arrays of one shared SketchData, rebuilt on every call unless a test set a raw answer
// for the kind. Each count query records the numbers it promised for that kind on this object, and
// a record fetch needs such a promise first.
class SketchObject : public ComObject<IHostSketch> {
public:
    // Several objects can share one SketchData and see the same entities and raw answers, but each
    // keeps its own promises.
    explicit SketchObject(std::shared_ptr<SketchData> data) : m_data(std::move(data)) {}

    const std::shared_ptr<SketchData>& Data() const { return m_data; }

    STDMETHODIMP GetLineCount(long* count) override
    {
        // A failure from Enter is returned before any argument is checked.
        if (auto failure = Enter("IHostSketch::GetLineCount")) return *failure;
        if (!count) return E_POINTER;
        long lines = 0;
        // A raw answer takes precedence, and its recordCount is reported as it stands.
        if (const auto& raw = Raw(SketchCurveKind::Line)) lines = raw->recordCount;
        else lines = Build(*m_data, SketchCurveKind::Line).count;
        *count = lines;
        // The line fetch is promised 12 numbers per line, whatever a raw doubleCount says; a
        // negative count promises 0. For example, 3 lines promise 36.
        Promise(SketchCurveKind::Line, 12LL * std::max(lines, 0L));
        return S_OK;
    }
    STDMETHODIMP GetLineRecords(double* buffer) override
    {
        if (auto failure = Enter("IHostSketch::GetLineRecords")) return *failure;
        return Fill(SketchCurveKind::Line, buffer);
    }
    STDMETHODIMP GetSplineRecordCounts(long* doubleCount, long* recordCount) override
    {
        if (auto failure = Enter("IHostSketch::GetSplineRecordCounts")) return *failure;
        return Counts(SketchCurveKind::Spline, doubleCount, recordCount);
    }
    STDMETHODIMP GetSplineRecords(double* buffer) override
    {
        if (auto failure = Enter("IHostSketch::GetSplineRecords")) return *failure;
        return Fill(SketchCurveKind::Spline, buffer);
    }
    STDMETHODIMP GetPolylineRecordCounts(long* doubleCount, long* recordCount) override
    {
        if (auto failure = Enter("IHostSketch::GetPolylineRecordCounts")) return *failure;
        return Counts(SketchCurveKind::Polyline, doubleCount, recordCount);
    }
    STDMETHODIMP GetPolylineRecords(double* buffer) override
    {
        if (auto failure = Enter("IHostSketch::GetPolylineRecords")) return *failure;
        return Fill(SketchCurveKind::Polyline, buffer);
    }

private:
    // Indexed by the kind's enumerator value, so only the three kinds with values 0 to 2 fit the
    // array.
    const std::optional<RawSketchAnswer>& Raw(SketchCurveKind kind) const
    {
        return m_data->raw[static_cast<size_t>(kind)];
    }
    // Each count query overwrites the kind's earlier promise.
    void Promise(SketchCurveKind kind, long long numbers) { m_promised[static_cast<size_t>(kind)] = numbers; }

    // A raw answer is reported verbatim even when it disagrees with its own records; Fill copies
    // no more than those records hold.
    HRESULT Counts(SketchCurveKind kind, long* doubleCount, long* recordCount)
    {
        if (!doubleCount || !recordCount) return E_POINTER;
        if (const auto& raw = Raw(kind)) {
            *doubleCount = raw->doubleCount;
            *recordCount = raw->recordCount;
        } else {
            Records records = Build(*m_data, kind);
            *doubleCount = static_cast<long>(records.numbers.size());
            *recordCount = records.count;
        }
        // A negative doubleCount promises 0 numbers, so the next fetch succeeds without touching
        // the buffer.
        Promise(kind, std::max(*doubleCount, 0L));
        return S_OK;
    }

    // Copies the kind's array, never more numbers than the last count query promised: the
    // caller sized its buffer from that answer, whatever the sketch holds now.
    HRESULT Fill(SketchCurveKind kind, double* buffer)
    {
        const auto& promised = m_promised[static_cast<size_t>(kind)];
        // No count query for this kind on this object yet. A promise stays set, so the same fetch
        // can be repeated.
        if (!promised) return E_UNEXPECTED;
        // With nothing promised, a NULL buffer is accepted.
        if (*promised == 0) return S_OK;
        if (!buffer) return E_POINTER;
        // built outlives the branch so that numbers still points at live data during the copy.
        std::vector<double> built;
        const std::vector<double>* numbers = nullptr;
        if (const auto& raw = Raw(kind)) {
            numbers = &raw->records;
        } else {
            built = Build(*m_data, kind).numbers;
            numbers = &built;
        }
        // The copy is capped by whichever is smaller: 36 numbers promised and 48 held now copy 36,
        // and 20 held copy 20 and leave the rest of the buffer untouched.
        const size_t count = static_cast<size_t>(std::min<long long>(*promised, static_cast<long long>(numbers->size())));
        if (count > 0) std::memcpy(buffer, numbers->data(), count * sizeof(double));
        return S_OK;
    }

    std::shared_ptr<SketchData> m_data;
    std::array<std::optional<long long>, 3> m_promised;  // numbers, by SketchCurveKind
};

// dynamic_cast gives NULL for any IHostSketch not made in this file, which makes every test view
// below return empty or E_INVALIDARG.
SketchObject* SketchObjectOf(IHostSketch* sketch) { return sketch ? dynamic_cast<SketchObject*>(sketch) : nullptr; }

bool AllFinite(const std::vector<double>& numbers)
{
    return std::all_of(numbers.begin(), numbers.end(), [](double value) { return std::isfinite(value); });
}

}  // namespace

// Sketches from the model are numbered 1 to N in order, so an active sketch made later gets N + 1.
DocumentSketches::DocumentSketches(const std::vector<Sketch>& fromModel)
{
    for (const Sketch& sketch : fromModel) {
        auto data = std::make_shared<SketchData>();
        data->sketch = sketch;
        data->number = static_cast<long>(m_sketches.size() + 1);
        m_sketches.push_back(std::move(data));
    }
}

// Both checks run before anything changes, so a refused entity neither adds to the sketch nor
// creates the active one.
HRESULT DocumentSketches::Create(SketchEntity entity, IUnknown** created)
{
    if (!AllFinite(entity.coordinates)) return E_INVALIDARG;
    if (entity.type == SketchEntity::Type::Spline && PointCount(entity) < 2) return E_INVALIDARG;
    // The active sketch is made lazily and shared with m_sketches, so objects made earlier by
    // Sketches() on it see later entities too.
    if (!m_active) {
        m_active = std::make_shared<SketchData>();
        m_active->number = static_cast<long>(m_sketches.size() + 1);
        m_sketches.push_back(m_active);
    }
    m_active->sketch.entities.push_back(std::move(entity));
    // The entity object carries no data and is made only when the caller asks for one.
    if (created) {
        auto object = Make<SketchEntityObject>();
        HandOut(object, created);
    }
    return S_OK;
}

// Each call makes a new object with no promises, so a count query and its fetch must use the same
// object.
CComPtr<IHostSketch> MakeSketchObject(std::shared_ptr<SketchData> sketch)
{
    return CComPtr<IHostSketch>(Make<SketchObject>(std::move(sketch)).p);
}

}  // namespace detail

// Makes new objects for every sketch, including the active one; holder keeps the document alive
// while the sketches are read.
std::vector<CComPtr<IHostSketch>> Sketches(IUnknown* doc)
{
    CComPtr<IHostModelDoc> holder;
    std::vector<CComPtr<IHostSketch>> out;
    if (const detail::DocumentSketches* sketches = detail::SketchesOfDocument(doc, holder))
        for (const auto& data : sketches->All()) out.push_back(detail::MakeSketchObject(data));
    return out;
}

CComPtr<IHostSketch> ActiveSketch(IUnknown* doc)
{
    CComPtr<IHostModelDoc> holder;
    const detail::DocumentSketches* sketches = detail::SketchesOfDocument(doc, holder);
    // An empty pointer when doc is not a simulator document or no creation call has made the
    // active sketch yet.
    if (!sketches || !sketches->Active()) return {};
    return detail::MakeSketchObject(sketches->Active());
}

// Returns a copy of the active sketch's entities only; sketches from the model are not included.
std::vector<SketchEntity> SketchEntities(IUnknown* doc)
{
    CComPtr<IHostModelDoc> holder;
    const detail::DocumentSketches* sketches = detail::SketchesOfDocument(doc, holder);
    if (!sketches || !sketches->Active()) return {};
    return sketches->Active()->sketch.entities;
}

// Returns a copy, so later creation calls do not change it.
std::vector<SketchEntity> SketchEntitiesOf(IHostSketch* sketch)
{
    const detail::SketchObject* object = detail::SketchObjectOf(sketch);
    return object ? object->Data()->sketch.entities : std::vector<SketchEntity>{};
}

// Returns a copy of the sketch's map of skipped entities.
std::map<std::string, long> SkippedEntities(IHostSketch* sketch)
{
    const detail::SketchObject* object = detail::SketchObjectOf(sketch);
    return object ? object->Data()->sketch.skipped : std::map<std::string, long>{};
}

// Stored in the shared SketchData, so every object on that sketch sees it, including ones made
// later. The promises that objects hold stay as they were.
HRESULT SetRawSketchAnswer(IHostSketch* sketch, SketchCurveKind kind, RawSketchAnswer answer)
{
    detail::SketchObject* object = detail::SketchObjectOf(sketch);
    if (!object) return E_INVALIDARG;
    object->Data()->raw[static_cast<size_t>(kind)] = std::move(answer);
    return S_OK;
}

// Clears all three kinds; a sketch not made here is ignored.
void ClearRawSketchAnswers(IHostSketch* sketch)
{
    if (detail::SketchObject* object = detail::SketchObjectOf(sketch))
        for (auto& raw : object->Data()->raw) raw.reset();
}

}  // namespace hostsim
