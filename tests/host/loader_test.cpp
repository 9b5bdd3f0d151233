// Model files: the loader's error table, STL faces, examples, and the JSON written back.
#include <cstring>
#include <limits>
#include <map>

#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// Builds a binary STL: an 80-byte header of spaces, the declared triangle count, which may
// disagree with the data, then per triangle a 12-byte normal fixed at 0,0,1, nine floats in 36
// bytes and a 2-byte attribute, 50 bytes in all. One triangle declared as 2 gives 80 + 4 + 50 =
// 134 bytes where 2 would need 184, as the truncated row expects.
std::string BinaryStl(const std::vector<float>& triangles, uint32_t declared)
{
    std::string data(80, ' ');
    data.append(reinterpret_cast<const char*>(&declared), 4);
    // The test t * 9 < size stops after the last group of nine; each pass copies triangles[t * 9]
    // through triangles[t * 9 + 8].
    for (size_t t = 0; t * 9 < triangles.size(); ++t) {
        float normal[3] = {0, 0, 1};
        data.append(reinterpret_cast<const char*>(normal), 12);
        data.append(reinterpret_cast<const char*>(&triangles[t * 9]), 36);
        data.append(2, '\0');
    }
    return data;
}

// A part with one body whose single face is read from face.stl next to the model; each row that
// uses it writes or leaves out that file.
const char* const kPartWithStl = R"({"kind":"part","bodies":[{"faces":[{"stl":"face.stl"}]}]})";

// An assembly whose root holds a chain of `depth` components, each the only child of the one above.
std::string NestedAssembly(int depth)
{
    // Depth 2 gives {"kind":"assembly","root":{"children":[{"children":[{}]}]}}: the opening
    // groups, the empty innermost component, then as many closing groups.
    std::string text = R"({"kind":"assembly","root":)";
    for (int i = 0; i < depth; ++i) text += R"({"children":[)";
    text += "{}";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "}";
}

// One model file that LoadModelFile must refuse with a ModelError.
struct ErrorCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // written into a scratch folder
    const char* load;                                         // the file loaded
    std::vector<std::string> expected;                        // parts of the message
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& row) { return out << row.name; }

class LoaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LoaderErrors, NameTheFileAndTheProblem)
{
    const ErrorCase& row = GetParam();
    ScratchDir dir;
    // Files keep their table names, so references between them resolve inside the one folder.
    for (const auto& [name, contents] : row.files) dir.Write(name, contents);
    try {
        LoadModelFile(dir.File(row.load));
        // Reaching this line means the load succeeded, which fails the row.
        FAIL() << "no ModelError";
    } catch (const ModelError& error) {
        const std::string message = error.what();
        for (const std::string& part : row.expected)
            EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
    }
}

// Messages name the file, a path into the JSON such as bodies[1].visible or
// root.children[0].transform, and then the problem. A cycle lists its chain, a.json -> b.json ->
// a.json, and an error in a referenced file names that file. The limits shown: a transform holds
// 16 numbers, a material 9, triangles a multiple of nine, nesting at most 256 deep, so 300 fails,
// and counts must fit 32 bits, so 4294967296 fails. 1e500 overflows a double and fails as JSON;
// 1e300 fits a double but not a single-precision float.
INSTANTIATE_TEST_SUITE_P(
    Table, LoaderErrors,
    testing::Values(
        ErrorCase{"MissingFile", {}, "absent.json", {"absent.json", "does not exist"}},
        ErrorCase{"BadJson", {{"bad.json", "{\n  \"kind\": \"part\",\n  \"title\": ,\n}"}}, "bad.json",
                  {"bad.json", "invalid JSON at line 3"}},
        ErrorCase{"TopLevelNotObject", {{"list.json", "[1, 2]"}}, "list.json", {"list.json", "expected an object"}},
        ErrorCase{"MissingKind", {{"m.json", R"({"title":"x"})"}}, "m.json", {"m.json", "kind: missing"}},
        ErrorCase{"UnknownKind", {{"m.json", R"({"kind":"sketch"})"}}, "m.json", {"unknown kind 'sketch'"}},
        ErrorCase{"WrongFieldType",
                  {{"m.json", R"({"kind":"part","bodies":[{"name":"a"},{"visible":"yes"}]})"}}, "m.json",
                  {"m.json", "bodies[1].visible", "expected true or false, found string"}},
        ErrorCase{"WrongUnitType", {{"m.json", R"({"kind":"part","lengthUnit":2.5})"}}, "m.json",
                  {"lengthUnit", "expected an integer"}},
        ErrorCase{"UnknownField", {{"m.json", R"({"kind":"part","bodies":[{"visibel":true}]})"}}, "m.json",
                  {"bodies[0].visibel", "unknown field"}},
        ErrorCase{"ShortTransform",
                  {{"m.json", R"({"kind":"assembly","root":{"children":[{"transform":[1,2,3]}]}})"}}, "m.json",
                  {"root.children[0].transform", "16 numbers"}},
        ErrorCase{"ShortMaterial", {{"m.json", R"({"kind":"part","material":[1,2]})"}}, "m.json",
                  {"material", "9 numbers"}},
        ErrorCase{"TrianglesNotMultipleOfNine",
                  {{"m.json", R"({"kind":"part","bodies":[{"faces":[{"triangles":[0,0,0,1,0,0,0,1]}]}]})"}}, "m.json",
                  {"bodies[0].faces[0].triangles", "holds 8 numbers", "multiple of nine"}},
        ErrorCase{"TriangleNotNumber",
                  {{"m.json", R"({"kind":"part","bodies":[{"faces":[{"triangles":[0,0,0,1,0,0,0,1,"z"]}]}]})"}},
                  "m.json", {"bodies[0].faces[0].triangles[8]", "expected a number"}},
        ErrorCase{"UnknownShape",
                  {{"m.json", R"({"kind":"part","bodies":[{"primitive":{"shape":"cone","radius":1}}]})"}}, "m.json",
                  {"bodies[0].primitive.shape", "unknown shape 'cone'"}},
        ErrorCase{"NonPositiveRadius",
                  {{"m.json", R"({"kind":"part","bodies":[{"primitive":{"shape":"sphere","radius":0}}]})"}},
                  "m.json", {"bodies[0].primitive.radius", "greater than 0"}},
        ErrorCase{"FacesAndPrimitive",
                  {{"m.json",
                    R"({"kind":"part","bodies":[{"faces":[],"primitive":{"shape":"sphere","radius":1}}]})"}},
                  "m.json", {"bodies[0]", "either faces or a primitive"}},
        ErrorCase{"BodiesInAssembly", {{"m.json", R"({"kind":"assembly","bodies":[]})"}}, "m.json",
                  {"bodies", "only a part"}},
        ErrorCase{"ReferenceCycle",
                  {{"a.json", R"({"kind":"assembly","root":{"model":"b.json"}})"},
                   {"b.json", R"({"kind":"assembly","root":{"children":[{"model":"a.json"}]}})"}},
                  "a.json", {"b.json: reference cycle", "a.json -> ", "b.json -> ", "a.json"}},
        ErrorCase{"SelfReference", {{"a.json", R"({"kind":"assembly","root":{"model":"a.json"}})"}}, "a.json",
                  {"reference cycle"}},
        ErrorCase{"ErrorInReferencedFile",
                  {{"a.json", R"({"kind":"assembly","root":{"model":"part.json"}})"},
                   {"part.json", R"({"kind":"part","title":7})"}},
                  "a.json", {"part.json: title: expected a text"}},
        ErrorCase{"MissingReferencedFile", {{"a.json", R"({"kind":"assembly","root":{"model":"gone.json"}})"}},
                  "a.json", {"gone.json", "does not exist"}},
        ErrorCase{"MissingStl", {{"m.json", kPartWithStl}}, "m.json",
                  {"m.json", "bodies[0].faces[0].stl", "face.stl", "does not exist"}},
        ErrorCase{"TruncatedBinaryStl", {{"m.json", kPartWithStl}, {"face.stl", BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0}, 2)}},
                  "m.json", {"face.stl: bad STL", "2 triangles needs 184 bytes, the file has 134"}},
        ErrorCase{"AsciiStlBadNumber",
                  {{"m.json", kPartWithStl},
                   {"face.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 x 0\n"}},
                  "m.json", {"face.stl: bad STL", "line 5", "'x' is not a number"}},
        ErrorCase{"AsciiStlUnterminated",
                  {{"m.json", kPartWithStl}, {"face.stl", "solid s\nfacet normal 0 0 1\nouter loop\n"
                                                          "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"}},
                  "m.json", {"without 'endsolid'"}},
        ErrorCase{"NotAnStl", {{"m.json", kPartWithStl}, {"face.stl", "hello"}}, "m.json", {"not an STL file"}},
        ErrorCase{"NumberBeyondDoubleRange", {{"m.json", R"({"kind":"part","material":[1e500,0,0,0,0,0,0,0,0]})"}},
                  "m.json", {"m.json", "invalid JSON"}},
        ErrorCase{"PrimitiveBeyondSinglePrecision",
                  {{"m.json", R"({"kind":"part","bodies":[{"primitive":{"shape":"sphere","radius":1,)"
                              R"("origin":[0,1e300,0]}}]})"}},
                  "m.json", {"bodies[0].primitive.origin[1]", "single-precision"}},
        ErrorCase{"ComponentsNestedTooDeep", {{"m.json", NestedAssembly(300)}}, "m.json",
                  {"m.json", "nested more than 256 deep"}},
        ErrorCase{"SketchNotAnArray", {{"m.json", R"({"kind":"part","sketches":{}})"}}, "m.json",
                  {"m.json", "sketches", "expected an array"}},
        ErrorCase{"SketchUnknownField", {{"m.json", R"({"kind":"part","sketches":[{"arcs":[]}]})"}}, "m.json",
                  {"m.json", "sketches[0].arcs", "unknown field of a sketch"}},
        ErrorCase{"SketchShortPoint", {{"m.json", R"({"kind":"part","sketches":[{"points":[[1,2]]}]})"}}, "m.json",
                  {"m.json", "sketches[0].points[0]", "holds 2 numbers; expected 3"}},
        ErrorCase{"SketchLongLine", {{"m.json", R"({"kind":"part","sketches":[{"lines":[[1,2,3,4,5,6,7]]}]})"}}, "m.json",
                  {"m.json", "sketches[0].lines[0]", "holds 7 numbers; expected 6"}},
        ErrorCase{"SketchPolylineNotInPoints", {{"m.json", R"({"kind":"part","sketches":[{"polylines":[[1,2,3,4]]}]})"}}, "m.json",
                  {"m.json", "sketches[0].polylines[0]", "holds 4 numbers", "x, y, z per point"}},
        ErrorCase{"SketchOnePointSpline", {{"m.json", R"({"kind":"part","sketches":[{"splines":[[1,2,3]]}]})"}}, "m.json",
                  {"m.json", "sketches[0].splines[0]", "two points or more"}},
        ErrorCase{"SketchTextCoordinate", {{"m.json", R"({"kind":"part","sketches":[{"lines":[[1,2,3,4,"5",6]]}]})"}}, "m.json",
                  {"m.json", "sketches[0].lines[0][4]", "expected a number"}},
        ErrorCase{"SketchOrderUnknownKind",
                  {{"m.json", R"({"kind":"part","sketches":[{"points":[[1,2,3]],"order":["arc"]}]})"}}, "m.json",
                  {"m.json", "sketches[0].order[0]", "unknown entity kind 'arc'"}},
        ErrorCase{"SketchOrderNotText",
                  {{"m.json", R"({"kind":"part","sketches":[{"points":[[1,2,3]],"order":[1]}]})"}}, "m.json",
                  {"m.json", "sketches[0].order[0]", "expected a text"}},
        ErrorCase{"SketchOrderNamesTooFew",
                  {{"m.json", R"({"kind":"part","sketches":[{"lines":[[0,0,0,1,1,1],[1,1,1,2,2,2]],)"
                              R"("points":[[1,2,3]],"order":["line","point"]}]})"}},
                  "m.json", {"m.json", "sketches[0].order", "names 1 line entities; the sketch holds 2"}},
        ErrorCase{"SketchOrderNamesAbsentKind",
                  {{"m.json", R"({"kind":"part","sketches":[{"points":[[1,2,3]],"order":["point","spline"]}]})"}},
                  "m.json", {"m.json", "sketches[0].order", "names 1 spline entities; the sketch holds 0"}},
        ErrorCase{"SketchSkippedNotObject",
                  {{"m.json", R"({"kind":"part","sketches":[{"skipped":["CIRCLE"]}]})"}}, "m.json",
                  {"m.json", "sketches[0].skipped", "expected an object"}},
        ErrorCase{"SketchSkippedNoCount",
                  {{"m.json", R"({"kind":"part","sketches":[{"skipped":{"CIRCLE":0}}]})"}}, "m.json",
                  {"m.json", "sketches[0].skipped.CIRCLE", "must be from 1"}},
        ErrorCase{"ChainNotObject", {{"m.json", R"({"kind":"part","chains":[[]]})"}}, "m.json",
                  {"m.json", "chains[0]", "expected an object"}},
        ErrorCase{"ChainUnknownItemField", {{"m.json", R"({"kind":"part","chains":[{"items":[{"count":1}]}]})"}}, "m.json",
                  {"m.json", "chains[0].items[0].count", "unknown field of a chain item"}},
        ErrorCase{"ChainFractionalCount", {{"m.json", R"({"kind":"part","chains":[{"items":[{},{"detailCount":1.5}]}]})"}}, "m.json",
                  {"m.json", "chains[0].items[1].detailCount", "expected an integer"}},
        ErrorCase{"ChainCountBeyond32Bits", {{"m.json", R"({"kind":"part","chains":[{"items":[{"detailCount":4294967296}]}]})"}}, "m.json",
                  {"m.json", "chains[0].items[0].detailCount", "must be from"}},
        ErrorCase{"ChainFlagNotBoolean", {{"m.json", R"({"kind":"part","chains":[{"items":[{"linkedObject":0}]}]})"}}, "m.json",
                  {"m.json", "chains[0].items[0].linkedObject", "expected true or false"}}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(Loader, ParseModelNamesTheGivenDisplayName)
{
    try {
        // The third argument is the name used in messages; the expected text is that name, the
        // field path and the problem, joined by colons.
        ParseModel("{\"kind\": 3}", L"", L"inline model");
        FAIL() << "no ModelError";
    } catch (const ModelError& error) {
        EXPECT_STREQ(error.what(), "inline model: kind: expected a text, found number");
    }
}

TEST(Loader, DefaultsOfAbsentFields)
{
    // Optional fields stay absent instead of taking a value, so absent stays distinct from zero;
    // meshingQuality, kind and visible get the defaults checked below.
    auto model = Parse(R"({"kind":"part","bodies":[{}]})");
    EXPECT_EQ(model->kind, Model::Kind::Part);
    EXPECT_FALSE(model->title);
    EXPECT_FALSE(model->lengthUnit);
    EXPECT_FALSE(model->material);
    EXPECT_EQ(model->meshingQuality, 50);
    ASSERT_EQ(model->bodies.size(), 1u);
    EXPECT_FALSE(model->bodies[0].name);
    EXPECT_EQ(model->bodies[0].kind, 0);
    EXPECT_TRUE(model->bodies[0].visible);
    EXPECT_TRUE(model->bodies[0].faces.empty());
    EXPECT_FALSE(model->bodies[0].primitive);
}

TEST(Loader, AnyIntegerUnitStandsAsGiven)
{
    // Any value that fits a signed 32-bit integer is kept, negatives included; 2147483647 is the
    // largest, and one more is refused.
    EXPECT_EQ(*Parse(R"({"kind":"part","lengthUnit":-7})")->lengthUnit, -7);
    EXPECT_EQ(*Parse(R"({"kind":"part","lengthUnit":2147483647})")->lengthUnit, 2147483647);
    EXPECT_THROW(Parse(R"({"kind":"part","lengthUnit":2147483648})"), ModelError);
}

TEST(Loader, BinaryAndAsciiStlGiveTheSameFace)
{
    // Two triangles, 18 floats. The ASCII file gives the same points, writing 1 as 1E0, but with
    // normals other than the binary 0,0,1, so equal triangles also show that normals are not kept
    // in the face.
    const std::vector<float> triangles = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f};
    ScratchDir dir;
    dir.Write("face.stl", BinaryStl(triangles, 2));
    dir.Write("ascii.stl", "solid two\n facet normal 0 0 -1\n  outer loop\n   vertex 0 0 0\n   vertex 0 1 0\n"
                           "   vertex 1 0 0\n  endloop\n endfacet\n facet normal 0 -1 0\n  outer loop\n"
                           "   vertex 0 0 0\n   vertex 1E0 0 0\n   vertex 0 0 1.5\n  endloop\n endfacet\nendsolid two\n");
    dir.Write("m.json", R"({"kind":"part","bodies":[{"faces":[{"stl":"face.stl"},{"stl":"ascii.stl"}]}]})");
    auto model = LoadModelFile(dir.File("m.json"));
    ASSERT_EQ(model->bodies[0].faces.size(), 2u);
    EXPECT_EQ(model->bodies[0].faces[0].triangles, triangles);
    EXPECT_EQ(model->bodies[0].faces[1].triangles, triangles);
}

// A binary file larger than one read of the loader: every number arrives as written, and a
// number that is not finite far into the file is still named by its triangle.
TEST(Loader, LargeBinaryStlReadsExactlyAcrossItsBlocks)
{
    // 50001 triangles make a file of 84 + 50001 * 50 = 2500134 bytes. Values run in steps of 0.37
    // from -1000 and repeat every 7919 floats, so a number read into the wrong place would break
    // equality.
    std::vector<float> triangles(9 * 50001);
    for (size_t i = 0; i < triangles.size(); ++i) triangles[i] = static_cast<float>(i % 7919) * 0.37f - 1000.0f;
    ScratchDir dir;
    dir.Write("face.stl", BinaryStl(triangles, 50001));
    dir.Write("m.json", kPartWithStl);
    EXPECT_EQ(LoadModelFile(dir.File("m.json"))->bodies[0].faces[0].triangles, triangles);

    // Float 4 of triangle 45000 is its second vertex's y; the message must name 45000, so
    // triangles are counted from 0.
    triangles[9 * 45000 + 4] = std::numeric_limits<float>::infinity();
    dir.Write("face.stl", BinaryStl(triangles, 50001));
    try {
        LoadModelFile(dir.File("m.json"));
        ADD_FAILURE() << "no error";
    } catch (const ModelError& e) {
        EXPECT_NE(std::string(e.what()).find("bad STL: binary triangle 45000 has a coordinate that is not a finite number"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Loader, ReferencedFileIsRelativeToTheReferrerAndReadOnce)
{
    ScratchDir dir;
    dir.MakeDir("sub");
    dir.Write("sub\\part.json", R"({"kind":"part","lengthUnit":3,"bodies":[{"faces":[{"stl":"f.stl"}]}]})");
    dir.Write("sub\\f.stl", BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0}, 1));
    // Both children name one file, with a forward and a back slash, resolved relative to asm.json
    // in its folder; the two paths lead to one model object.
    dir.Write("asm.json", R"({"kind":"assembly","root":{"children":[{"model":"sub/part.json"},{"model":"sub\\part.json"}]}})");
    auto model = LoadModelFile(dir.File("asm.json"));
    ASSERT_TRUE(model->root);
    ASSERT_EQ(model->root->children.size(), 2u);
    // The two children hold the same model pointer, not merely equal contents, so the file was
    // read once.
    EXPECT_EQ(model->root->children[0].model, model->root->children[1].model);
    EXPECT_EQ(*model->root->children[0].model->lengthUnit, 3);
    EXPECT_EQ(model->root->children[0].model->bodies[0].faces[0].triangles.size(), 9u);
}

TEST(Loader, ExamplesLoad)
{
    const std::wstring dir = ExamplesDir();
    for (const char* name : {"two-bodies.part.json", "primitives.part.json", "plate-mm.part.json",
                             "window-inch.part.json", "assembly.json", "drawing.json", "stl-face.part.json"}) {
        // SCOPED_TRACE adds the example's name to any failure inside the loop.
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(LoadModelFile(dir + L"\\" + Widen(name)));
    }
    auto assembly = LoadModelFile(dir + L"\\assembly.json");
    const Component& upper = assembly->root->children[1];
    EXPECT_EQ(*assembly->root->children[0].model->lengthUnit, 0);
    EXPECT_EQ(*upper.children[0].model->lengthUnit, 3);
    EXPECT_DOUBLE_EQ((*upper.children[0].model->material)[7], 0.4);
    // 36 floats are four triangles of nine.
    EXPECT_EQ(LoadModelFile(dir + L"\\stl-face.part.json")->bodies[0].faces[0].triangles.size(), 36u);
}

// A sketch whose entities do not stand in the order of kinds carries that order, and a DXF
// import's skipped kinds their counts; a sketch in the order of kinds is written as before.
TEST(Loader, SketchOrderAndSkippedKindsReadBack)
{
    using Type = SketchEntity::Type;
    // The first sketch lists entities by kind, and order rearranges them: the points are taken in
    // array order, so 7,8,9 lands at index 1 and 1,1,1 at index 3. The second sketch has no order
    // and keeps the order of kinds.
    const auto model = ParseModel(R"({"kind":"drawing","sketches":[
        {"name":"Mixed","points":[[7,8,9],[1,1,1]],"lines":[[0,0,0,1,1,1]],"splines":[[0,0,0,1,2,0]],
         "order":["line","point","spline","point"],"skipped":{"CIRCLE":2,"TEXT":1}},
        {"points":[[1,2,3]],"lines":[[0,0,0,1,1,1]]}]})",
                                  L"", L"written");
    ASSERT_EQ(model->sketches.size(), 2u);
    const auto& mixed = model->sketches[0].entities;
    ASSERT_EQ(mixed.size(), 4u);
    const std::vector<Type> types = {mixed[0].type, mixed[1].type, mixed[2].type, mixed[3].type};
    EXPECT_EQ(types, (std::vector<Type>{Type::Line, Type::Point, Type::Spline, Type::Point}));
    EXPECT_EQ(mixed[1].coordinates, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(mixed[3].coordinates, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(model->sketches[0].skipped, (std::map<std::string, long>{{"CIRCLE", 2}, {"TEXT", 1}}));

    // The written text, parsed again and written once more, must be identical. Only the first
    // sketch may write an order field, so the first and last places where order is found must be
    // the same.
    const std::string written = ModelToJson(*model);
    auto again = ParseModel(written, L"", L"written");
    EXPECT_EQ(ModelToJson(*again), written);
    ASSERT_EQ(again->sketches.size(), 2u);
    EXPECT_EQ(again->sketches[0].entities.size(), 4u);
    EXPECT_EQ(again->sketches[0].entities[0].type, Type::Line);
    EXPECT_EQ(again->sketches[0].skipped, model->sketches[0].skipped);
    EXPECT_EQ(written.find("order"), written.rfind("order")) << "only the mixed sketch names its order";
}

TEST(Loader, WrittenJsonReadsBackEqual)
{
    auto model = LoadModelFile(ExamplesDir() + L"\\assembly.json");
    // Parsed again from the written text alone, the window part two levels down keeps its title
    // and the triangles read from the original files.
    auto again = ParseModel(ModelToJson(*model), L"", L"written");
    EXPECT_EQ(ModelToJson(*again), ModelToJson(*model));
    const Model& window = *again->root->children[1].children[0].model;
    EXPECT_EQ(*window.title, L"Window.sldprt");
    EXPECT_EQ(window.bodies[0].faces[0].triangles, model->root->children[1].children[0].model->bodies[0].faces[0].triangles);
}

}  // namespace
