// A saved copy of a document (IHostModelDoc::SaveCopyAs): what the copy holds, read back
// through the loader and served again, and the saves that fail because the model format
// cannot hold the document or the file cannot be written.
#include <functional>

#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

using Type = SketchEntity::Type;

// Reads the whole file in binary; a file that cannot be opened gives "<no file>", so an absent
// file compares like any other text.
std::string ReadText(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return "<no file>";
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    fclose(file);
    return text;
}

// True for a folder as well as for a file.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HRESULT Save(IHostModelDoc* doc, const std::wstring& path, long& result)
{
    // Starts at -1, so a call that never sets the result shows up as neither 0 nor 1.
    result = -1;
    return doc->SaveCopyAs(CComBSTR(path.c_str()), 0, VARIANT_TRUE, VARIANT_TRUE, &result);
}

// Builds a body in the part document from planar polygons, each with its normal.
void BuildPolygons(IHostModelDoc* doc, const std::vector<std::pair<std::vector<double>, Point3>>& polygons)
{
    CComQIPtr<IHostPartDoc> part(doc);
    // A fatal assertion here returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(part);
    CComPtr<IHostBody> body;
    ASSERT_EQ(part->CreateTemporaryBody(&body), S_OK);
    for (const auto& [points, normal] : polygons)
        ASSERT_EQ(body->AddPlanarPolygonFace(static_cast<long>(points.size() / 3), points.data(), normal.data()), S_OK);
    long faces = 0;
    ASSERT_EQ(body->BuildFromSurfaces(&faces), S_OK);
}

// The closed tetrahedron (0,0,0) (2,0,0) (0,2,0) (0,0,2), faces wound outwards.
void BuildTetrahedron(IHostModelDoc* doc)
{
    BuildPolygons(doc, {{{0, 0, 0, 0, 2, 0, 2, 0, 0}, {0, 0, -1}},
                        {{0, 0, 0, 2, 0, 0, 0, 0, 2}, {0, -1, 0}},
                        {{0, 0, 0, 0, 0, 2, 0, 2, 0}, {-1, 0, 0}},
                        {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1}}});
}

// Builds a body of one curved face: a quadratic NURBS patch over its whole domain, whose
// tessellation follows the meshing quality.
void BuildCurvedPatch(IHostModelDoc* doc)
{
    CComQIPtr<IHostPartDoc> part(doc);
    ASSERT_TRUE(part);
    CComPtr<IHostBody> body;
    ASSERT_EQ(part->CreateTemporaryBody(&body), S_OK);
    const long block[8] = {3, 2, 2, 3, 0, 0, 3, 0};
    const double uKnots[6] = {0, 0, 0, 1, 1, 1}, vKnots[4] = {0, 0, 1, 1};
    // Six control points of three coordinates each.
    const double points[18] = {0, 0, 0, 5, 0, 4, 10, 0, 0, 0, 10, 1, 5, 10, 6, 10, 10, 1};
    CComPtr<IHostSurface> surface;
    ASSERT_EQ(body->AddNurbsSurface(block, uKnots, vKnots, points, &surface), S_OK);
    const double range[4] = {0, 1, 0, 1};
    // Bounds the surface over its whole knot range in both directions, 0 to 1.
    ASSERT_EQ(body->BoundSurfaceByRange(1, 1, range), S_OK);
    long faces = 0;
    ASSERT_EQ(body->BuildFromSurfaces(&faces), S_OK);
}

// Two served bodies are equal only when the names and every face coordinate match exactly.
struct ServedBody {
    std::wstring name;
    std::vector<std::vector<float>> faces;
    bool operator==(const ServedBody& other) const { return name == other.name && faces == other.faces; }
};

// Failure messages show only the body's name.
std::ostream& operator<<(std::ostream& out, const ServedBody& body) { return out << Narrow(body.name); }

// The part's bodies of one kind as the document serves them, in order.
std::vector<ServedBody> Served(IHostModelDoc* doc, long kind, VARIANT_BOOL visibleOnly)
{
    std::vector<ServedBody> out;
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    EXPECT_EQ(part->EnumBodies(kind, visibleOnly, &bodies), S_OK);
    for (;;) {
        CComPtr<IHostBody> body;
        // Fetches one body at a time and stops at the first answer other than S_OK, whether that
        // is the end of the list or an error.
        if (bodies->Next(1, &body, nullptr) != S_OK) break;
        CComBSTR name;
        body->GetName(&name);
        out.push_back({name.m_str ? std::wstring(name.m_str) : L"<none>", BodyFaces(body)});
    }
    return out;
}

void ExpectSameSketches(IHostModelDoc* original, IHostModelDoc* copy)
{
    // Compares the count of sketches, then each entity's type and coordinates in order, then each
    // sketch's skipped entities.
    const auto want = Sketches(original), got = Sketches(copy);
    ASSERT_EQ(got.size(), want.size());
    for (size_t s = 0; s < want.size(); ++s) {
        SCOPED_TRACE("sketch " + std::to_string(s + 1));
        const auto wantEntities = SketchEntitiesOf(want[s]), gotEntities = SketchEntitiesOf(got[s]);
        ASSERT_EQ(gotEntities.size(), wantEntities.size());
        for (size_t i = 0; i < wantEntities.size(); ++i) {
            EXPECT_EQ(gotEntities[i].type, wantEntities[i].type) << "entity " << i + 1;
            EXPECT_EQ(gotEntities[i].coordinates, wantEntities[i].coordinates) << "entity " << i + 1;
        }
        EXPECT_EQ(SkippedEntities(got[s]), SkippedEntities(want[s]));
    }
}

// Four bodies: a sphere primitive, a visible triangle, a hidden triangle and a sheet, plus one
// sketch of one point and one line.
const char* const kSketchedPart = R"({
  "kind": "part", "title": "Lid", "lengthUnit": 3, "material": [0.5, 0.25, 1, 0, 0, 0, 0, 0.3, 0],
  "bodies": [
    {"name": "Ball", "primitive": {"shape": "sphere", "origin": [1, 2, 3], "radius": 2}},
    {"name": "Tri", "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]},
    {"name": "Hidden", "visible": false, "faces": [{"triangles": [5,5,5, 6,5,5, 5,6,5]}]},
    {"name": "Sheet", "kind": "sheet", "faces": [{"triangles": [0,0,0, 2,0,0, 0,2,0]}]}
  ],
  "sketches": [{"name": "Plan", "points": [[1, 2, 3]], "lines": [[0, 0, 0, 1, 1, 1]]}]})";

class CopyAtQuality : public testing::TestWithParam<long> {};

// The copy, opened again, serves the same bodies (built ones included, at the quality of the
// save) and the same sketches (the active one included, its entities in their own order).
TEST_P(CopyAtQuality, OpensAsTheDocumentWasServed)
{
    const long quality = GetParam();
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, kSketchedPart);
    CComPtr<IUnknown> entity;
    const double spline[9] = {0, 0, 0, 1, 2, 0, 3, 3, 1};
    ASSERT_EQ(doc->CreateSketchLine(0, 0, 0, 4, 5, 6.25, &entity), S_OK);
    ASSERT_EQ(doc->CreateSketchPoint(7, 8, 9, nullptr), S_OK);
    ASSERT_EQ(doc->CreateSketchSpline(3, spline, nullptr), S_OK);
    // Values like 1/3 and -1e200 pass only if the copy gives back every double exactly, because
    // the sketch comparison uses exact equality.
    ASSERT_EQ(doc->CreateSketchLine(1.0 / 3, 0, 0, 1, 1, 1, nullptr), S_OK);
    ASSERT_EQ(doc->CreateSketchPoint(-1e200, 0, 0.1, nullptr), S_OK);
    BuildTetrahedron(doc);
    BuildCurvedPatch(doc);
    // The quality is set after the bodies are built, and the save writes the built bodies at this
    // quality.
    ASSERT_EQ(doc->SetMeshingQuality(quality), S_OK);

    const std::wstring path = dir.File("copy.json");
    dir.Track(path);
    long result;
    ASSERT_EQ(Save(doc, path, result), S_OK) << LastSaveError();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LastSaveError(), "");

    auto model = LoadModelFile(path);
    EXPECT_EQ(model->meshingQuality, quality);
    // Exact text equality means the file holds nothing the loader drops and nothing ModelToJson
    // would write differently.
    EXPECT_EQ(ReadText(path), ModelToJson(*model)) << "the loader reads back everything written";
    CComPtr<IHostModelDoc> copy;
    ASSERT_EQ(OpenDocument(app, model, &copy), S_OK);

    // Covers all four combinations of kind 0 or 1 with and without visibleOnly.
    for (long kind : {0L, 1L}) {
        for (VARIANT_BOOL visibleOnly : {VARIANT_FALSE, VARIANT_TRUE}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", visible only " << visibleOnly);
            EXPECT_EQ(Served(copy, kind, visibleOnly), Served(doc, kind, visibleOnly));
        }
    }
    const auto solids = Served(copy, 0, VARIANT_FALSE);
    // Ball, Tri and Hidden come first, then the two bodies built in this test, in the order they
    // were built.
    ASSERT_EQ(solids.size(), 5u);
    EXPECT_EQ(solids[3].name, L"Body-Built1");
    // The tetrahedron's four faces.
    EXPECT_EQ(solids[3].faces.size(), 4u);
    EXPECT_EQ(solids[4].name, L"Body-Built2");
    ExpectSameSketches(doc, copy);
    EXPECT_FALSE(ActiveSketch(copy)) << "the copy opens without an active sketch";

    // The built body is frozen at the quality of the save; the model's sphere is not.
    ASSERT_EQ(copy->SetMeshingQuality(quality == 100 ? 0 : 100), S_OK);
    const auto requality = Served(copy, 0, VARIANT_FALSE);
    // The built patch is compared whole, and the sphere at index 0 only by its faces.
    EXPECT_EQ(requality[4], solids[4]);
    EXPECT_NE(requality[0].faces, solids[0].faces);
}

INSTANTIATE_TEST_SUITE_P(Qualities, CopyAtQuality, testing::Values(0L, 37L, 100L),
                         [](const testing::TestParamInfo<long>& info) { return "Quality" + std::to_string(info.param); });

TEST(SaveCopy, DxfImportKeepsItsEntityOrderAndSkippedKinds)
{
    std::wstring fixture = Widen(HOSTSIM_DXF_FIXTURES) + L"\\drawing_r2018.dxf";
    // The fixture folder may be given with forward slashes; they become backslashes before the
    // load.
    for (auto& c : fixture)
        if (c == L'/') c = L'\\';
    ScratchDir dir;
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    ASSERT_EQ(app->LoadFileAsDocument(CComBSTR(fixture.c_str()), CComBSTR(L""), &doc), S_OK) << LastLoadError();
    // The drawing holds a line before a point, and a circle and a text that were skipped.
    ASSERT_EQ(SketchEntitiesOf(Sketches(doc)[0])[0].type, Type::Line);
    // Both checks are made on the loaded drawing, so the comparison after the save covers the
    // order and the skipped entities.
    ASSERT_EQ(SkippedEntities(Sketches(doc)[0]).size(), 2u);
    const std::wstring path = dir.File("plan.json");
    dir.Track(path);
    long result;
    ASSERT_EQ(Save(doc, path, result), S_OK) << LastSaveError();
    CComPtr<IHostModelDoc> copy;
    ASSERT_EQ(app->LoadFileAsDocument(CComBSTR(path.c_str()), CComBSTR(L""), &copy), S_OK) << LastLoadError();
    ExpectSameSketches(doc, copy);
}

// A document holding something the model format cannot hold is not saved: nothing is written
// at the path (an earlier file there stays as it was) and the reason names what it is.
struct RefusedCase {
    const char* name;
    const char* model;
    std::function<void(IHostModelDoc*)> make;  // what is made in the document before the save
    std::vector<std::string> expected;         // parts of LastSaveError()
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& row) { return out << row.name; }

// The document of the first child of the assembly's root component.
CComPtr<IHostModelDoc> ComponentDocument(IHostModelDoc* assembly)
{
    // Walks from the active configuration to the root component, then to its first child and that
    // child's document.
    CComPtr<IHostConfiguration> configuration;
    EXPECT_EQ(assembly->GetActiveConfiguration(&configuration), S_OK);
    CComPtr<IHostComponent> root, child;
    EXPECT_EQ(configuration->GetRootComponent(&root), S_OK);
    // Asks for only one child.
    EXPECT_TRUE(SUCCEEDED(root->GetChildren(1, &child.p)));  // S_FALSE when the root has more children
    CComPtr<IHostModelDoc> doc;
    // Without a child the document stays null, the expectation below fails and null is returned.
    if (child) {
        EXPECT_EQ(child->GetModelDoc(&doc), S_OK);
    }
    EXPECT_TRUE(doc);
    return doc;
}

// P1's part is titled Bracket, which the refusal reasons name; P2 is an empty part.
const char* const kAssembly = R"({"kind": "assembly", "title": "Top", "root": {"children": [
    {"name": "P1", "model": {"kind": "part", "title": "Bracket",
                             "bodies": [{"faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]}]}},
    {"name": "P2", "model": {"kind": "part"}}]}})";

// Two levels deep: ComponentDocument applied twice reaches the part titled Deep.
const char* const kNestedAssembly = R"({"kind": "assembly", "root": {"children": [
    {"name": "Sub", "model": {"kind": "assembly", "title": "Sub", "root": {"children": [
        {"name": "P", "model": {"kind": "part", "title": "Deep"}}]}}}]}})";

// One triangle in the z = 0 plane with its normal along +z.
const std::vector<std::pair<std::vector<double>, Point3>> kTriangle = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}}};

class RefusedCopy : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCopy, FailsWritingNothingAndSaysWhy)
{
    const RefusedCase& row = GetParam();
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, row.model);
    row.make(doc);
    const std::wstring path = dir.File("copy.json");
    // Runs the same save twice: first with nothing at the path, then over a file written in
    // between, which must come back unchanged.
    for (const char* earlier : {static_cast<const char*>(nullptr), "an earlier file"}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "no file before");
        if (earlier) dir.Write("copy.json", earlier);
        long result;
        EXPECT_EQ(Save(doc, path, result), E_FAIL);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ReadText(path), earlier ? earlier : "<no file>");
        // No temporary ".saving" file may be left beside the target after a failed save.
        EXPECT_FALSE(Exists(path + L".saving"));
        const std::string reason = LastSaveError();
        // The reason names the target path as well as what could not be saved.
        EXPECT_NE(reason.find(Narrow(path)), std::string::npos) << reason;
        for (const std::string& part : row.expected)
            EXPECT_NE(reason.find(part), std::string::npos) << "'" << part << "' not in: " << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCopy,
    testing::Values(
        // Corners of 1e39 are finite doubles the temporary body accepts, but no floats.
        RefusedCase{"BuiltCornerBeyondSinglePrecision", R"({"kind": "part"})",
                    [](IHostModelDoc* doc) {
                        BuildTetrahedron(doc);
                        // The tetrahedron becomes Body-Built1; this body becomes Body-Built2,
                        // whose second face has corners of 1e39, above the largest float of about
                        // 3.4e38.
                        BuildPolygons(doc, {kTriangle[0], {{1e39, 0, 0, 0, 1e39, 0, 0, 0, 1e39}, {1, 1, 1}}});
                    },
                    {"built body 'Body-Built2', face 2", "single-precision"}},
        RefusedCase{"BodyBuiltInAComponentsDocument", kAssembly,
                    [](IHostModelDoc* doc) { BuildPolygons(ComponentDocument(doc), kTriangle); },
                    {"body was built", "'Bracket'", "component"}},
        RefusedCase{"SketchMadeInAComponentsDocument", kAssembly,
                    [](IHostModelDoc* doc) {
                        ASSERT_EQ(ComponentDocument(doc)->CreateSketchPoint(1, 2, 3, nullptr), S_OK);
                    },
                    {"sketch was made", "'Bracket'", "component"}},
        RefusedCase{"SketchMadeInANestedComponentsDocument", kNestedAssembly,
                    [](IHostModelDoc* doc) {
                        ASSERT_EQ(ComponentDocument(ComponentDocument(doc))->CreateSketchPoint(1, 2, 3, nullptr), S_OK);
                    },
                    {"sketch was made", "'Deep'", "component"}}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A file that cannot be written fails the save the same way, and what stood at the path stays.
struct UnwritableCase {
    const char* name;
    std::function<std::wstring(ScratchDir&)> target;  // makes what is in the way, gives the path
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const UnwritableCase& row) { return out << row.name; }

class UnwritableCopy : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableCopy, FailsLeavingWhatWasThere)
{
    const UnwritableCase& row = GetParam();
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, R"({"kind": "part", "bodies": [{"faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]}]})");
    const std::wstring path = row.target(dir);
    // For MissingFolder this is "<no file>", and it must still be so after the save.
    const std::string before = ReadText(path);
    long result;
    EXPECT_EQ(Save(doc, path, result), E_FAIL);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_FALSE(Exists(path + L".saving"));
    EXPECT_NE(LastSaveError().find(row.expected), std::string::npos) << LastSaveError();
    // Removes the read-only attribute that ReadOnlyFileInTheWay sets, so the file can be deleted
    // afterwards.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableCopy,
    testing::Values(UnwritableCase{"MissingFolder", [](ScratchDir& dir) { return dir.File("no\\such\\copy.json"); },
                                   "cannot create the file"},
                    UnwritableCase{"PathNamesAFolder",
                                   [](ScratchDir& dir) {
                                       // A folder named copy.json takes up the path the save
                                       // writes to.
                                       dir.MakeDir("copy.json");
                                       return dir.File("copy.json");
                                   },
                                   "cannot put the file in place"},
                    UnwritableCase{"ReadOnlyFileInTheWay",
                                   [](ScratchDir& dir) {
                                       const std::wstring path = dir.Write("copy.json", "an earlier file");
                                       SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
                                       return path;
                                   },
                                   "the file is read-only"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

TEST(SaveCopy, ReplacesAnEarlierFileWholeAndForgetsAnEarlierFailure)
{
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, R"({"kind": "drawing", "title": "D"})");
    long result;
    // The failed save first leaves a reason behind; the successful save below must clear it.
    EXPECT_EQ(Save(doc, dir.File("no\\such\\copy.json"), result), E_FAIL);
    EXPECT_FALSE(LastSaveError().empty());

    // The 100000-byte earlier file is far longer than the copy, so exact equality after the save
    // shows that no tail of the old file remains.
    const std::wstring path = dir.Write("copy.json", std::string(100000, 'x'));
    EXPECT_EQ(Save(doc, path, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LastSaveError(), "");
    EXPECT_EQ(ReadText(path), ModelToJson(*LoadModelFile(path)));
    EXPECT_FALSE(Exists(path + L".saving"));
}

}  // namespace
