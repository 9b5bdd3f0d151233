// The host simulator: a stand-in for the CAD application that serves model files
// through the host's COM interfaces (hostapi.h).
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "atlmfc/comptr.h"
#include "hostapi.h"
#include "hostsim/model.h"

namespace hostsim {

// A bad model file. what(): UTF-8 text naming the file and the problem.
class ModelError : public std::runtime_error {
public:
    explicit ModelError(const std::string& message) : std::runtime_error(message) {}
};

// Reads a model file (JSON, see docs/model-format.md). Throws ModelError.
std::shared_ptr<Model> LoadModelFile(const std::wstring& path);
// Parses model JSON; relative file references resolve against baseDir; errors name displayName.
std::shared_ptr<Model> ParseModel(const std::string& json, const std::wstring& baseDir,
                                  const std::wstring& displayName);

// The model as JSON in the model-file format (what IHostModelDoc::SaveCopyAs writes);
// referenced models are written inline.
std::string ModelToJson(const Model& model);
// One host face per natural face of the primitive, at a meshing quality of 0 to 100
// (clamped): closed, outward counter-clockwise, neighbours share exact corner positions.
std::vector<Face> TessellatePrimitive(const Primitive& primitive, long quality);

// Conventions of the simulated host (numbers "absent" come from the model file):
// - an object that does not exist (no active document, no referenced document, no root
//   component, no face after the last) is S_OK with a NULL out-pointer;
// - an absent text (title, body or component name, revision text) is S_FALSE with NULL;
// - an absent length unit is S_FALSE with the out-number untouched;
// - absent material values or transform are E_FAIL with the out-array untouched.

// A new host application: no active document, revision text "21.0.0", a hidden main-frame window.
HRESULT CreateHostApp(IHostApp** app);
// Opens a document on the model; it becomes the active one. doc may be NULL.
HRESULT OpenDocument(IHostApp* app, std::shared_ptr<Model> model, IHostModelDoc** doc);
// Closes every document: no active document afterwards.
void CloseAllDocuments(IHostApp* app);
// text NULL: the host gives no revision text.
void SetRevisionText(IHostApp* app, const wchar_t* text);

// Why the last IHostApp::LoadFileAsDocument failed (empty after a success).
std::string LastLoadError();
// Why the last IHostModelDoc::SaveCopyAs failed, naming the file (empty after a success).
std::string LastSaveError();

// ---- sketches ---------------------------------------------------------------------
//
// A document's sketches are the model file's sketches (a DXF import: its one sketch), in file
// order, then the active sketch. A document opens without an active sketch: the first
// IHostModelDoc::CreateSketchPoint, CreateSketchLine or CreateSketchSpline that succeeds
// makes a new empty sketch at the end of the list and adds to it, and every later creation
// call adds to that same sketch. A refused call adds nothing and makes no sketch.
//
// IHostSketch serves a sketch's lines, splines and polylines (points are not served) as one
// array of doubles per kind, one record per entity in the sketch's order. The positions that
// callers do not read hold the simulator's own values: e = the entity's number in its sketch
// (1 for the first entity, points included), t = the type code (1 point, 2 line, 3 polyline,
// 4 spline), s = the sketch's number in the document (1 for the first), r = the record's
// number within its kind (0 for the first).
//   line, 12 numbers:      e, t, s, 0, 0, 0, start x, y, z, end x, y, z
//   spline, 7 + 3n:        e, t, s, 0, 0, 0, n, then x, y, z of each point
//   polyline, k + 9 + 3n:  e, k, t, s, 0, 0, 0, 0, then k numbers -1, then n, then x, y, z
//                          of each point; k = r mod 4, so records carry 0 to 3 extra numbers.
// GetLineCount gives the number of lines; GetSplineRecordCounts and GetPolylineRecordCounts
// the length of that array and the number of records. A record query fills at most as many
// numbers as the same IHostSketch object's last count query promised (12 per line; the
// length for the others), and E_UNEXPECTED (nothing filled) before any count query.

// Every sketch of the document (doc: any interface of a simulator document), in order, each
// as a new IHostSketch object; empty for any other object.
std::vector<CComPtr<IHostSketch>> Sketches(IUnknown* doc);
// The document's active sketch, or NULL before the first successful creation call.
CComPtr<IHostSketch> ActiveSketch(IUnknown* doc);
// The entities of the document's active sketch (empty when there is none).
std::vector<SketchEntity> SketchEntities(IUnknown* doc);
// What a simulator sketch holds (empty for any other object), and what its import skipped.
std::vector<SketchEntity> SketchEntitiesOf(IHostSketch* sketch);
std::map<std::string, long> SkippedEntities(IHostSketch* sketch);

// Raw answers for one kind of curve, in place of what the sketch's entities imply: the count
// query gives the two counts (for lines: recordCount is the line count, doubleCount is not
// used) and the record query copies the numbers of `records` into the caller's buffer, never
// more than the count query promised; a shorter array leaves the rest of the buffer untouched.
// This lets a sketch answer inconsistently (counts larger than the array, negative counts
// inside records, a record count that does not fit the array).
enum class SketchCurveKind { Line, Spline, Polyline };
struct RawSketchAnswer {
    long doubleCount = 0;
    long recordCount = 0;
    std::vector<double> records;
};
// E_INVALIDARG for an object that is not a simulator sketch. Holds for every IHostSketch
// object of that sketch until ClearRawSketchAnswers.
HRESULT SetRawSketchAnswer(IHostSketch* sketch, SketchCurveKind kind, RawSketchAnswer answer);
void ClearRawSketchAnswers(IHostSketch* sketch);

// ---- item chains ------------------------------------------------------------------

// The owner of each chain of the document's model file (doc: any interface of a simulator
// document), in file order, each a new IHostChainOwner object; empty for any other object.
std::vector<CComPtr<IHostChainOwner>> ChainOwners(IUnknown* doc);

// ---- temporary bodies: what a caller hands the host, decoded ----------------------
// Knot vectors are kept in openNURBS form: order + count - 2 knots, i.e. the host's array
// without its first and last value. Points are Euclidean x, y, z.
using Point3 = std::array<double, 3>;

// One curve of a trimming loop.
struct RecordedCurve {
    int order = 0;
    int dimension = 0;          // as given: -3 or 3
    bool periodic = false;
    std::vector<double> knots;  // order + points.size() - 2
    std::vector<Point3> points;
};
struct RecordedTrimLoop {
    std::vector<RecordedCurve> curves;  // in the order given (not necessarily head to tail)
};
struct RecordedSurface {
    enum class Type { Nurbs, Plane } type = Type::Nurbs;
    // Nurbs
    int uOrder = 0, vOrder = 0;
    int uCount = 0, vCount = 0;  // control points in U and in V
    bool uPeriodic = false, vPeriodic = false;
    std::vector<double> uKnots, vKnots;       // uOrder + uCount - 2, vOrder + vCount - 2
    std::vector<std::vector<Point3>> points;  // [u][v]: uCount rows of vCount points
    // Plane
    Point3 rootPoint{}, normal{};  // as given (the normal is not unitized)
    // Both
    std::vector<RecordedTrimLoop> loops;          // IHostSurface::AttachTrimLoop
    std::optional<std::array<double, 4>> range;   // BoundSurfaceByRange: u start, u end, v start, v end
    bool trimmed = false;                         // TrimSurfaceByLoops trimmed it (flag true)
};
struct RecordedPolygon {  // IHostBody::AddPlanarPolygonFace
    std::vector<Point3> points;
    Point3 normal{};
};
struct TemporaryBodyRecord {
    std::vector<RecordedSurface> surfaces;  // accepted ones, in the order added
    std::vector<RecordedPolygon> polygons;
    int builds = 0;                         // successful BuildFromSurfaces calls
    std::vector<std::string> refusals;      // why calls on this body or its surfaces were refused
};
// Every temporary body created in the document, in creation order (kept after release).
std::vector<TemporaryBodyRecord> TemporaryBodies(IUnknown* doc);
// The text of the most recent refusal by any temporary body or host surface, e.g.
// "IHostBody::AddNurbsSurface: U knots decrease at index 3"; empty before the first.
std::string LastRefusal();

// The faces of a body built from the record at a meshing quality of 0 to 100 (clamped):
// one face per usable surface (bounded by a range, or trimmed), then one per polygon, knitted
// into one shell: points within a millionth of the body's size welded, a closed shell's faces
// turned to face outward. Empty when nothing is usable. (docs/model-format.md, "Built bodies")
std::vector<Face> TessellateBuiltBody(const TemporaryBodyRecord& record, long quality);

// Reference accounting: the number of references currently held on all live simulator
// objects, counting those the simulator holds itself. A call that releases all it
// obtained leaves it unchanged.
long LiveReferences();
long LiveObjects();

// Failure injection, by operation name, e.g. "IHostFace::ReadTessellationTriangles".
// A failing call gives no object: every out-pointer is NULL, every out-number untouched.
struct Failure {
    HRESULT result = E_FAIL;  // returned instead of doing the work (S_OK allowed)
    int skip = 0;             // let this many calls pass first
    int times = -1;           // then fail this many calls (-1: every later call)
};
void InjectFailure(const std::string& operation, Failure failure = {});
void ClearFailures();

// Clears every injected failure when it goes out of scope.
class FailureScope {
public:
    FailureScope() = default;
    ~FailureScope() { ClearFailures(); }
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;
};

// Call log: every host operation appends "Interface::Operation(arg, arg, ...)", in call
// order, with its in-arguments: numbers as they came (VARIANT_BOOL as -1/0, doubles in the
// shortest form that reads back exactly), texts quoted ("\"" and "\\" escaped, NULL for
// none), objects as <object> or NULL, arrays as [a, b, ...]. Out-arguments are not listed.
// QueryInterface, AddRef and Release are not logged. CallLog() gives the same vector each time,
// brought up to date by that call: it holds the calls logged until then.
const std::vector<std::string>& CallLog();
void ClearCallLog();

}  // namespace hostsim
