// Temporary bodies and their host surfaces. Every operation checks what it gets as a
// modelling kernel does and refuses bad data with E_INVALIDARG and a reason (kept in the
// body's record and in LastRefusal()); what it accepts is recorded in decoded form.
#include "temporary_body.h"

#include <cmath>
#include <mutex>

#include "built_body.h"
#include "nurbs_eval.h"

namespace hostsim {
namespace {

using namespace detail;

// Guards g_lastRefusal, which every temporary body in the process writes.
std::mutex g_refusalLock;
// The text of the latest refusal from any body; each new refusal overwrites it.
std::string g_lastRefusal;

// Keeps the reason and answers with the code.
HRESULT Refuse(TemporaryBodyRecord& record, const char* operation, const std::string& why,
               HRESULT code = E_INVALIDARG)
{
    // The text is "operation: reason". The body's own list keeps every refusal, while the global
    // copy keeps only the latest.
    std::string text = std::string(operation) + ": " + why;
    record.refusals.push_back(text);
    std::lock_guard<std::mutex> guard(g_refusalLock);
    g_lastRefusal = std::move(text);
    return code;
}

// count is the number of values, not points.
bool AllFinite(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The host's knot array of one spline (order + count values): empty when it is sound, else why not.
std::string CheckKnots(const std::string& name, const double* knots, long order, long count)
{
    // Reads exactly order + count values. With order 3, 4 points and {0,0,0,1,2,2,2}, the domain
    // test compares knots[2] = 0 with knots[4] = 2 and passes.
    const long length = order + count;
    for (long i = 0; i < length; ++i)
        if (!std::isfinite(knots[i])) return name + " knot " + std::to_string(i) + " is not a finite number";
    for (long i = 1; i < length; ++i)
        if (knots[i] < knots[i - 1]) return name + " knots decrease at index " + std::to_string(i);
    // Equal knots at the domain ends would give a surface or curve no parameter range.
    if (knots[order - 1] >= knots[count]) return name + " knots give an empty domain";
    return {};
}

// The openNURBS form: the host's array without its first and last value.
std::vector<double> KnotsOf(const double* knots, long order, long count)
{
    // Keeps order + count - 2 values: the example {0,0,0,1,2,2,2} becomes {0,0,1,2,2}.
    return std::vector<double>(knots + 1, knots + order + count - 1);
}

// index counts points, not numbers: index 2 reads values 6, 7 and 8.
Point3 PointAt(const double* values, long long index)
{
    return {values[3 * index], values[3 * index + 1], values[3 * index + 2]};
}

// Reaches its surface by index through the shared record on every call. The index stays valid
// because the only push_back to surfaces is in AddSurface.
class SurfaceObject : public ComObject<IHostSurface> {
public:
    SurfaceObject(std::shared_ptr<TemporaryBodyRecord> record, size_t index) : m_record(std::move(record)), m_index(index)
    {
    }

    STDMETHODIMP AttachTrimLoop(long curveCount, const long* orders, const long* dimensions, const long* periodic,
                                const long* knotCounts, const long* pointCounts, const double* knots,
                                const double* points, IUnknown* reserved) override
    {
        static const char* const kOperation = "IHostSurface::AttachTrimLoop";
        // The totals only size the arrays handed to Enter: negative counts add 0, and NULL count
        // arrays give 0 totals.
        long long knotTotal = 0, pointTotal = 0;
        for (long i = 0; knotCounts && pointCounts && i < curveCount; ++i) {
            knotTotal += knotCounts[i] > 0 ? knotCounts[i] : 0;
            pointTotal += pointCounts[i] > 0 ? pointCounts[i] : 0;
        }
        if (auto failure = Enter(kOperation, curveCount, Array(orders, curveCount), Array(dimensions, curveCount),
                                 Array(periodic, curveCount), Array(knotCounts, curveCount),
                                 Array(pointCounts, curveCount), Array(knots, knotTotal), Array(points, 3 * pointTotal),
                                 reserved))
            return *failure;
        TemporaryBodyRecord& record = *m_record;
        // The curve count is checked before the arrays, so a count of 0 with NULL arrays gives
        // E_INVALIDARG.
        if (curveCount < 1) return Refuse(record, kOperation, "a loop needs at least one curve");
        if (!orders || !dimensions || !periodic || !knotCounts || !pointCounts || !knots || !points)
            return Refuse(record, kOperation, "an array is NULL", E_POINTER);
        RecordedSurface& surface = record.surfaces[m_index];
        // A surface takes a single outer loop; a second call is refused even after the first one
        // succeeded.
        if (!surface.loops.empty()) return Refuse(record, kOperation, "the surface has a loop already (no holes)");
        RecordedTrimLoop loop;
        long long knotAt = 0, pointAt = 0;
        // Checks and decodes curve by curve. A refusal part way through discards loop, so the
        // surface never gets a partial one.
        for (long i = 0; i < curveCount; ++i) {
            const std::string curve = "curve " + std::to_string(i);
            if (orders[i] < 2) return Refuse(record, kOperation, curve + ": order " + std::to_string(orders[i]) + " below 2");
            if (pointCounts[i] < orders[i])
                return Refuse(record, kOperation, curve + ": " + std::to_string(pointCounts[i]) +
                                                      " control points, fewer than the order");
            // For example, order 4 with 6 points needs 10 knots. This equality also makes
            // CheckKnots read exactly this curve's share of the concatenated knot array.
            if (knotCounts[i] != orders[i] + pointCounts[i])
                return Refuse(record, kOperation, curve + ": knot count " + std::to_string(knotCounts[i]) +
                                                      " is not order + control-point count");
            if (dimensions[i] != 3 && dimensions[i] != -3)
                return Refuse(record, kOperation, curve + ": dimension " + std::to_string(dimensions[i]) + " is not 3 or -3");
            if (periodic[i] != 0 && periodic[i] != 1)
                return Refuse(record, kOperation, curve + ": periodic flag " + std::to_string(periodic[i]) + " is not 0 or 1");
            // A curve's knots start after all earlier curves' knots, and its points after all
            // earlier curves' points.
            const double* own = knots + knotAt;
            std::string why = CheckKnots(curve, own, orders[i], pointCounts[i]);
            if (!why.empty()) return Refuse(record, kOperation, why);
            if (!AllFinite(points + 3 * pointAt, 3 * static_cast<size_t>(pointCounts[i])))
                return Refuse(record, kOperation, curve + ": a control point is not finite");
            RecordedCurve decoded;
            decoded.order = orders[i];
            decoded.dimension = dimensions[i];
            // The dimension is kept as given, -3 included.
            decoded.periodic = periodic[i] == 1;
            decoded.knots = KnotsOf(own, orders[i], pointCounts[i]);
            for (long p = 0; p < pointCounts[i]; ++p) decoded.points.push_back(PointAt(points, pointAt + p));
            loop.curves.push_back(std::move(decoded));
            knotAt += knotCounts[i];
            pointAt += pointCounts[i];
        }
        // Stored only after every curve has passed.
        surface.loops.push_back(std::move(loop));
        return S_OK;
    }

private:
    std::shared_ptr<TemporaryBodyRecord> m_record;
    size_t m_index;
};

// Every operation writes into the shared record. Surfaces are appended, BoundSurfaceByRange and
// TrimSurfaceByLoops act on the last one, and BuildFromSurfaces counts the faces and hands the
// record to the sink.
class TemporaryBody : public ComObject<IHostBody> {
public:
    TemporaryBody(std::shared_ptr<TemporaryBodyRecord> record, BuildSink onBuild)
        : m_record(std::move(record)), m_onBuild(std::move(onBuild))
    {
    }

    STDMETHODIMP GetName(BSTR* name) override
    {
        ClearOut(name);
        if (auto failure = Enter("IHostBody::GetName")) return *failure;
        if (!name) return E_POINTER;
        // S_FALSE rather than S_OK tells the caller that no name was given.
        return S_FALSE;  // a temporary body has no name
    }
    STDMETHODIMP GetStartFace(IHostFace** face) override
    {
        ClearOut(face);
        if (auto failure = Enter("IHostBody::GetStartFace")) return *failure;
        if (!face) return E_POINTER;
        // The caller has to check the pointer, since S_OK comes back without a face.
        return S_OK;  // and no faces: they come with the built body
    }
    // The block: U order, V order, V count, U count, U periodic, V periodic, 3, 0.
    STDMETHODIMP AddNurbsSurface(const long* block, const double* uKnots, const double* vKnots,
                                 const double* controlPoints, IHostSurface** surface) override
    {
        static const char* const kOperation = "IHostBody::AddNurbsSurface";
        ClearOut(surface);
        long long uLength = 0, vLength = 0, pointLength = 0;
        // Lengths are set only when all four sizes are positive, else Enter gets empty arrays. For
        // block {4,4,5,6,...}: U knots 4 + 6 = 10, V knots 4 + 5 = 9, points 3 * 5 * 6 = 90.
        if (block && block[0] > 0 && block[1] > 0 && block[2] > 0 && block[3] > 0) {
            uLength = static_cast<long long>(block[0]) + block[3];
            vLength = static_cast<long long>(block[1]) + block[2];
            pointLength = 3LL * block[2] * block[3];
        }
        if (auto failure = Enter(kOperation, Array(block, 8), Array(uKnots, uLength), Array(vKnots, vLength),
                                 Array(controlPoints, pointLength)))
            return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!surface || !block || !uKnots || !vKnots || !controlPoints)
            return Refuse(record, kOperation, "an argument is NULL", E_POINTER);
        // The block gives the V count before the U count.
        const long uOrder = block[0], vOrder = block[1], vCount = block[2], uCount = block[3];
        if (uOrder < 2 || vOrder < 2) return Refuse(record, kOperation, "an order is below 2");
        if (uCount < uOrder) return Refuse(record, kOperation, "fewer U control points than the U order");
        if (vCount < vOrder) return Refuse(record, kOperation, "fewer V control points than the V order");
        for (int i : {4, 5})
            if (block[i] != 0 && block[i] != 1)
                return Refuse(record, kOperation, "periodic flag " + std::to_string(block[i]) + " is not 0 or 1");
        if (block[6] != 3) return Refuse(record, kOperation, "dimension " + std::to_string(block[6]) + " is not 3");
        if (block[7] != 0) return Refuse(record, kOperation, "property 7 is " + std::to_string(block[7]) + ", not 0");
        // U is checked before V, and the first reason found is the one reported.
        for (auto [name, knots, order, count] : {std::tuple{"U", uKnots, uOrder, uCount}, std::tuple{"V", vKnots, vOrder, vCount}}) {
            std::string why = CheckKnots(name, knots, order, count);
            if (!why.empty()) return Refuse(record, kOperation, why);
        }
        if (!AllFinite(controlPoints, static_cast<size_t>(pointLength)))
            return Refuse(record, kOperation, "a control point is not finite");
        RecordedSurface recorded;
        recorded.type = RecordedSurface::Type::Nurbs;
        recorded.uOrder = uOrder;
        recorded.vOrder = vOrder;
        recorded.uCount = uCount;
        recorded.vCount = vCount;
        recorded.uPeriodic = block[4] == 1;
        recorded.vPeriodic = block[5] == 1;
        recorded.uKnots = KnotsOf(uKnots, uOrder, uCount);
        recorded.vKnots = KnotsOf(vKnots, vOrder, vCount);
        // Stored as points[u][v], while the input runs with U fastest: with uCount 6, point u = 2,
        // v = 1 is index 8, values 24 to 26.
        recorded.points.assign(static_cast<size_t>(uCount), std::vector<Point3>(static_cast<size_t>(vCount)));
        for (long v = 0; v < vCount; ++v)
            for (long u = 0; u < uCount; ++u)
                recorded.points[static_cast<size_t>(u)][static_cast<size_t>(v)] =
                    PointAt(controlPoints, static_cast<long long>(v) * uCount + u);
        return AddSurface(std::move(recorded), surface);
    }
    STDMETHODIMP AddPlaneSurface(const double* rootPoint, const double* normal, IHostSurface** surface) override
    {
        static const char* const kOperation = "IHostBody::AddPlaneSurface";
        ClearOut(surface);
        if (auto failure = Enter(kOperation, Array(rootPoint, 3), Array(normal, 3))) return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!surface || !rootPoint || !normal) return Refuse(record, kOperation, "an argument is NULL", E_POINTER);
        if (!AllFinite(rootPoint, 3) || !AllFinite(normal, 3))
            return Refuse(record, kOperation, "a coordinate is not finite");
        // The normal need not be unit length; only an exact zero vector is refused.
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return Refuse(record, kOperation, "the normal is zero");
        RecordedSurface recorded;
        recorded.type = RecordedSurface::Type::Plane;
        recorded.rootPoint = PointAt(rootPoint, 0);
        recorded.normal = PointAt(normal, 0);
        return AddSurface(std::move(recorded), surface);
    }
    // Bounds the surface added last; the flags 1, 1 bound it in U and in V.
    STDMETHODIMP BoundSurfaceByRange(long uFlag, long vFlag, const double* range) override
    {
        static const char* const kOperation = "IHostBody::BoundSurfaceByRange";
        if (auto failure = Enter(kOperation, uFlag, vFlag, Array(range, 4))) return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!range) return Refuse(record, kOperation, "the range is NULL", E_POINTER);
        // A NULL range is reported before the missing surface.
        if (record.surfaces.empty()) return Refuse(record, kOperation, "no surface has been added", E_UNEXPECTED);
        if (uFlag != 1 || vFlag != 1) return Refuse(record, kOperation, "only the flags 1, 1 are supported");
        if (!AllFinite(range, 4)) return Refuse(record, kOperation, "a range value is not finite");
        if (range[0] >= range[1]) return Refuse(record, kOperation, "the U range is empty");
        if (range[2] >= range[3]) return Refuse(record, kOperation, "the V range is empty");
        RecordedSurface& surface = record.surfaces.back();
        if (surface.type == RecordedSurface::Type::Nurbs) {
            // The slack is 1e-9 of the domain's width and absorbs rounding: a domain [0, 2]
            // accepts a start of -2e-9. A plane has no domain to check.
            auto inside = [](std::pair<double, double> domain, double start, double end) {
                const double slack = 1e-9 * (domain.second - domain.first);
                return start >= domain.first - slack && end <= domain.second + slack;
            };
            if (!inside(SplineDomain(surface.uOrder, surface.uCount, surface.uKnots), range[0], range[1]))
                return Refuse(record, kOperation, "the U range reaches outside the surface's domain");
            if (!inside(SplineDomain(surface.vOrder, surface.vCount, surface.vKnots), range[2], range[3]))
                return Refuse(record, kOperation, "the V range reaches outside the surface's domain");
        }
        // A later call replaces the range.
        surface.range = std::array<double, 4>{range[0], range[1], range[2], range[3]};
        return S_OK;
    }
    // Trims the surface added last by its loop: S_OK with the flag false when it has no loop
    // or the loop cannot trim it.
    STDMETHODIMP TrimSurfaceByLoops(VARIANT_BOOL* trimmed) override
    {
        static const char* const kOperation = "IHostBody::TrimSurfaceByLoops";
        if (auto failure = Enter(kOperation)) return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!trimmed) return Refuse(record, kOperation, "the flag is NULL", E_POINTER);
        if (record.surfaces.empty()) return Refuse(record, kOperation, "no surface has been added", E_UNEXPECTED);
        RecordedSurface& surface = record.surfaces.back();
        std::string why;
        // Any reason the loop cannot trim comes back in why, which is tested next.
        if (surface.loops.empty()) why = "the surface has no trimming loop";
        else CanTrim(surface, why);
        if (!why.empty()) {
            // The refusal is recorded and becomes LastRefusal, but its code is dropped. The call
            // answers S_OK with the flag false and leaves the surface's trimmed state unchanged.
            Refuse(record, kOperation, why);
            *trimmed = VARIANT_FALSE;
            return S_OK;
        }
        surface.trimmed = true;
        *trimmed = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP AddPlanarPolygonFace(long count, const double* points, const double* normal) override
    {
        static const char* const kOperation = "IHostBody::AddPlanarPolygonFace";
        if (auto failure = Enter(kOperation, count, Array(points, 3LL * count), Array(normal, 3))) return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!points || !normal) return Refuse(record, kOperation, "an argument is NULL", E_POINTER);
        if (count < 3) return Refuse(record, kOperation, "a polygon needs at least 3 points");
        if (!AllFinite(points, 3 * static_cast<size_t>(count)) || !AllFinite(normal, 3))
            return Refuse(record, kOperation, "a coordinate is not finite");
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return Refuse(record, kOperation, "the normal is zero");
        RecordedPolygon polygon;
        // Polygons are kept apart from the surfaces, and each one counts as one face when the body
        // is built.
        for (long i = 0; i < count; ++i) polygon.points.push_back(PointAt(points, i));
        polygon.normal = PointAt(normal, 0);
        record.polygons.push_back(std::move(polygon));
        return S_OK;
    }
    // Adds a solid body to the part; result: its number of faces.
    STDMETHODIMP BuildFromSurfaces(long* result) override
    {
        static const char* const kOperation = "IHostBody::BuildFromSurfaces";
        if (auto failure = Enter(kOperation)) return *failure;
        TemporaryBodyRecord& record = *m_record;
        if (!result) return Refuse(record, kOperation, "the result is NULL", E_POINTER);
        if (!HasUsableFace(record))
            return Refuse(record, kOperation, "no usable face (no polygon, no bounded or trimmed surface)", E_FAIL);
        // Each polygon counts, and each surface counts once if bounded or trimmed. Two polygons,
        // one bounded NURBS surface and a bare plane give 3.
        long faces = static_cast<long>(record.polygons.size());
        for (const auto& surface : record.surfaces) faces += surface.range || surface.trimmed ? 1 : 0;
        // The record is not cleared, so a second build counts the same faces again and hands the
        // sink everything again.
        ++record.builds;
        if (m_onBuild) m_onBuild(record);
        *result = faces;
        return S_OK;
    }

private:
    HRESULT AddSurface(RecordedSurface recorded, IHostSurface** surface)
    {
        m_record->surfaces.push_back(std::move(recorded));
        // The new surface's index is the last position in the vector.
        auto created = Make<SurfaceObject>(m_record, m_record->surfaces.size() - 1);
        HandOut(created, surface);
        return S_OK;
    }

    std::shared_ptr<TemporaryBodyRecord> m_record;
    BuildSink m_onBuild;
};

}  // namespace

namespace detail {

// The body shares the record with whoever made it; with an empty onBuild, a build reports to no
// one.
CComPtr<IHostBody> MakeTemporaryBody(std::shared_ptr<TemporaryBodyRecord> record, BuildSink onBuild)
{
    return CComPtr<IHostBody>(Make<TemporaryBody>(std::move(record), std::move(onBuild)).p);
}

}  // namespace detail

// Returns a copy taken under the lock, so the text cannot change while the caller reads it.
std::string LastRefusal()
{
    std::lock_guard<std::mutex> guard(g_refusalLock);
    return g_lastRefusal;
}

}  // namespace hostsim
