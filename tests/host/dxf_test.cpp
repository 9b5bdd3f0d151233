// DXF import through IHostApp::LoadFileAsDocument: drawings written by another program (the
// fixtures of tests/fixtures/dxf, made by its make_fixtures.py), hand-broken copies, and small
// inline files for the problems of single entities.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

using Type = SketchEntity::Type;

// Takes the fixture folder from the build-time value HOSTSIM_DXF_FIXTURES and turns each forward
// slash into a backslash, so paths joined below with backslashes use one separator throughout.
std::wstring FixtureDir()
{
    std::wstring dir = Widen(HOSTSIM_DXF_FIXTURES);
    for (auto& c : dir)
        if (c == L'/') c = L'\\';
    return dir;
}

// Joins the fixture folder and a name with a backslash; the name is widened here, so the tables
// below can name fixtures with narrow strings.
std::wstring Fixture(const std::string& name) { return FixtureDir() + L"\\" + Widen(name); }

// Reads the fixture in binary mode, so CR LF line ends and any other bytes reach a scratch copy
// exactly as they are in the fixture.
std::string ReadFixture(const std::string& name)
{
    std::ifstream file(Fixture(name).c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::wstring Title(IHostModelDoc* doc)
{
    CComBSTR title;
    return doc->GetTitle(&title) == S_OK ? std::wstring(title.m_str) : L"<none>";
}

// Entities expected from the R12 fixture, in file order; each is a type and flat coordinates, x,
// y, z per point. A 2-D polyline carries its elevation as the z of every vertex (2.5 here), and
// the closed one repeats its first point at the end, 10,10,0 first and last.
const std::vector<SketchEntity> kR12 = {
    {Type::Line, {0, 0, 0, 10, 0, 0}},
    {Type::Line, {1.5, -2.25, 3, 4, 5, 6}},
    {Type::Point, {7, 8, 9}},
    {Type::Polyline, {0, 0, 2.5, 5, 0, 2.5, 5, 5, 2.5}},                  // 2-D at its elevation
    {Type::Polyline, {10, 10, 0, 20, 10, 0, 20, 20, 0, 10, 10, 0}},       // closed
    {Type::Polyline, {1, 1, 1, 2, 2, 2, 3, 3, 5}},                        // 3-D
};

// Entities expected from the R2018 fixture and from its CR LF copy, which share this table. The
// closed polyline at elevation 7.5 ends with its first point again. A spline lists fit points when
// the file gives them, else its control points, as the accepted rows below also show.
const std::vector<SketchEntity> kR2018 = {
    {Type::Line, {0, 0, 0, 3, 4, 0}},
    {Type::Point, {-1, -2, -3}},
    {Type::Polyline, {0, 0, 0, 1, 0, 0, 1, 1, 0}},
    {Type::Polyline, {0, 0, 7.5, 4, 0, 7.5, 4, 3, 7.5, 0, 3, 7.5, 0, 0, 7.5}},  // closed, elevation 7.5
    {Type::Polyline, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
    {Type::Spline, {0, 0, 0, 1, 2, 0, 3, 3, 1, 6, 1, 2}},  // through its fit points
    {Type::Spline, {0, 0, 0, 2, 4, 0, 5, 4, 0, 7, 0, 0}},  // control points only
};

// One row of the drawing table: which fixture to load, the expected entities in sketch order, and
// per DXF entity name the number the import skipped; an empty map means nothing was skipped.
struct DrawingCase {
    const char* name;
    const char* fixture;
    const char* copyAs;  // loaded under this name from a scratch folder, or NULL: as it is
    std::vector<SketchEntity> entities;
    std::map<std::string, long> skipped;
};

// Prints a row by its name only, so gtest messages name the case instead of dumping its fields.
std::ostream& operator<<(std::ostream& out, const DrawingCase& row) { return out << row.name; }

class DxfDrawings : public testing::TestWithParam<DrawingCase> {};

TEST_P(DxfDrawings, OpenAsAPartWhoseSketchHoldsTheEntities)
{
    const DrawingCase& row = GetParam();
    // The scratch folder lives for the whole test, so a copy made under copyAs still exists while
    // the document loads.
    ScratchDir dir;
    std::wstring path = Fixture(row.fixture);
    // Copying under another name checks that the extension is matched in any case and that the
    // title comes from the name loaded.
    if (row.copyAs) path = dir.Write(row.copyAs, ReadFixture(row.fixture));
    // Taken before the application exists; the check at the end needs every reference taken during
    // the load given back once app and doc leave the inner block.
    const long references = LiveReferences();
    {
        auto app = NewApp();
        CComPtr<IHostModelDoc> doc;
        // LastLoadError is streamed into the failure, so a refused fixture shows its reason.
        ASSERT_EQ(app->LoadFileAsDocument(CComBSTR(path.c_str()), CComBSTR(L""), &doc), S_OK) << LastLoadError();
        ASSERT_TRUE(doc);
        // A successful load must also leave no error text behind.
        EXPECT_TRUE(LastLoadError().empty());
        CComPtr<IHostModelDoc> active;
        app->GetActiveDocument(&active);
        EXPECT_EQ(active.p, doc.p);
        // A drawing opens as a part: the document answers the query for IHostPartDoc.
        EXPECT_TRUE(CComQIPtr<IHostPartDoc>(doc));
        std::string stem = row.copyAs ? row.copyAs : row.fixture;
        // The title is the name loaded less its last four characters, the extension:
        // drawing_r12.dxf gives drawing_r12, PLAN.DXF gives PLAN.
        EXPECT_EQ(Title(doc), Widen(stem.substr(0, stem.size() - 4)));
        // Starts at -1, so the check fails if GetLengthUnit leaves it untouched; the import must
        // report unit 0.
        long unit = -1;
        EXPECT_EQ(doc->GetLengthUnit(&unit), S_OK);
        EXPECT_EQ(unit, 0);

        // All entities land in one sketch, and no sketch is left active for editing.
        auto sketches = Sketches(doc);
        ASSERT_EQ(sketches.size(), 1u);
        EXPECT_FALSE(ActiveSketch(doc));
        auto entities = SketchEntitiesOf(sketches[0]);
        // Sizes are asserted first, so the loop never indexes past the shorter list.
        ASSERT_EQ(entities.size(), row.entities.size());
        for (size_t i = 0; i < entities.size(); ++i) {
            EXPECT_EQ(entities[i].type, row.entities[i].type) << "entity " << i;
            EXPECT_EQ(entities[i].coordinates, row.entities[i].coordinates) << "entity " << i;
        }
        EXPECT_EQ(SkippedEntities(sketches[0]), row.skipped);

        // The host serves what it read: as many polyline records as polylines.
        long doubles = 0, records = 0;
        EXPECT_EQ(sketches[0]->GetPolylineRecordCounts(&doubles, &records), S_OK);
        // count_if counts the Polyline rows of the table: kR12 and kR2018 each hold three, so
        // records must be 3, while the single-line Plan rows expect 0.
        EXPECT_EQ(records, std::count_if(row.entities.begin(), row.entities.end(),
                                         [](const SketchEntity& e) { return e.type == Type::Polyline; }));
    }
    // Every reference taken by app, doc, sketches and entities has been released once the block
    // ends.
    EXPECT_EQ(LiveReferences(), references);
}

// The last argument names each test after its row, so row names must be unique and made of letters
// and digits. The Plan rows load files whose names share a stem, plan, plan_1, plan2 and other,
// and each must yield its own line, of length 1, 2, 3 and 4, so no file is mistaken for another.
INSTANTIATE_TEST_SUITE_P(
    Table, DxfDrawings,
    testing::Values(DrawingCase{"R12", "drawing_r12.dxf", nullptr, kR12, {{"CIRCLE", 1}}},
                    DrawingCase{"R2018", "drawing_r2018.dxf", nullptr, kR2018, {{"CIRCLE", 1}, {"TEXT", 1}}},
                    DrawingCase{"CrLfUnpaddedWithComment", "variant_crlf_unpadded.dxf", nullptr, kR2018,
                                {{"CIRCLE", 1}, {"TEXT", 1}}},
                    DrawingCase{"UpperCaseExtension", "drawing_r12.dxf", "PLAN.DXF", kR12, {{"CIRCLE", 1}}},
                    DrawingCase{"MixedCaseExtension", "drawing_r12.dxf", "plan.Dxf", kR12, {{"CIRCLE", 1}}},
                    DrawingCase{"Plan", "plan.dxf", nullptr, {{Type::Line, {0, 0, 0, 1, 0, 0}}}, {}},
                    DrawingCase{"PlanUnderscore", "plan_1.dxf", nullptr, {{Type::Line, {0, 0, 0, 2, 0, 0}}}, {}},
                    DrawingCase{"Plan2", "plan2.dxf", nullptr, {{Type::Line, {0, 0, 0, 3, 0, 0}}}, {}},
                    DrawingCase{"Other", "other.dxf", nullptr, {{Type::Line, {0, 0, 0, 4, 0, 0}}}, {}}),
    [](const testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

// ---- files the import refuses ------------------------------------------------------

// A minimal R12-style file around the given ENTITIES groups.
std::string Drawing(const std::string& entities)
{
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// One refused file, either a fixture or inline text, and the fragments its error message must
// contain.
struct BrokenCase {
    const char* name;
    const char* fixture;   // a broken fixture, or NULL: `contents` written as broken.dxf
    std::string contents;
    std::vector<std::string> expected;  // parts of the message, the file name first
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& row) { return out << row.name; }

class DxfBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(DxfBroken, FailsWithTheFileTheLineAndTheProblemAndOpensNothing)
{
    const BrokenCase& row = GetParam();
    ScratchDir dir;
    // Inline contents are always written as broken.dxf, which is why those rows expect messages
    // that start with broken.dxf.
    const std::wstring path = row.fixture ? Fixture(row.fixture) : dir.Write("broken.dxf", row.contents);
    const long references = LiveReferences();
    {
        auto app = NewApp();
        CComPtr<IHostModelDoc> before;
        // A document opened before the failing load; the test then checks that a refused file
        // leaves it active and opens nothing.
        ASSERT_EQ(OpenDocument(app, Parse(R"({"kind":"part","title":"Before"})"), &before), S_OK);
        // Preset to a non-null value, so the check below proves a failed load writes null into the
        // out-parameter instead of leaving it alone.
        IHostModelDoc* raw = reinterpret_cast<IHostModelDoc*>(0x10);
        // A refused file gives E_FAIL; the file, line and problem are found only through
        // LastLoadError.
        EXPECT_EQ(app->LoadFileAsDocument(CComBSTR(path.c_str()), CComBSTR(L""), &raw), E_FAIL);
        EXPECT_EQ(raw, nullptr);
        const std::string message = LastLoadError();
        // Each fragment is searched for on its own, so a row can check file, line and problem
        // without spelling out the whole sentence.
        for (const std::string& part : row.expected)
            EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
        CComPtr<IHostModelDoc> active;
        app->GetActiveDocument(&active);
        EXPECT_EQ(active.p, before.p);
    }
    EXPECT_EQ(LiveReferences(), references);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DxfBroken,
    testing::Values(
        BrokenCase{"NotDxf", "not_dxf.dxf", {}, {"not_dxf.dxf: not a DXF file", "line 1"}},
        BrokenCase{"Empty", "empty.dxf", {}, {"empty.dxf: not a DXF file"}},
        BrokenCase{"Binary", "binary.dxf", {}, {"binary.dxf: a binary DXF file"}},
        BrokenCase{"NoEof", "no_eof.dxf", {}, {"no_eof.dxf: the file ends without 0 EOF"}},
        BrokenCase{"OddLastLine", "odd_last_line.dxf", {},
                   {"odd_last_line.dxf: line 1267: the file ends after the group code '0', without its value"}},
        BrokenCase{"UnterminatedSection", "unterminated_section.dxf", {},
                   {"unterminated_section.dxf: line 1008: the ENTITIES section is not terminated",
                    "before the end of the file"}},
        BrokenCase{"GroupCodeNotInteger", "bad_group_code.dxf", {},
                   {"bad_group_code.dxf: line 1023: the group code '1l' is not an integer"}},
        BrokenCase{"DecimalComma", "decimal_comma.dxf", {},
                   {"decimal_comma.dxf: line 1020: '-6,63671875' is not a number (group 20)"}},
        BrokenCase{"WordForANumber", "bad_number.dxf", {}, {"bad_number.dxf: line 1022: 'zero' is not a number"}},
        BrokenCase{"MissingCoordinate", "missing_coordinate.dxf", {},
                   {"missing_coordinate.dxf: line 1012: LINE has no group 21 (end y)"}},
        BrokenCase{"MissingFile", "absent.dxf", {}, {"absent.dxf: the file does not exist"}},
        BrokenCase{"NoSection", nullptr, "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nEOF\n",
                   {"broken.dxf: not a DXF file: it begins with the group 0 'LINE'"}},
        BrokenCase{"SectionInsideSection", nullptr, "0\nSECTION\n2\nHEADER\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
                   {"line 2: the HEADER section is not terminated (no ENDSEC before line 5)"}},
        BrokenCase{"GroupOutsideSections", nullptr, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n8\nlayer\n0\nEOF\n",
                   {"line 7: expected a section (0 SECTION) or the end (0 EOF), found the group 8 'layer'"}},
        BrokenCase{"PolylineWithoutSeqend", nullptr,
                   Drawing("0\nPOLYLINE\n70\n0\n0\nVERTEX\n10\n1\n20\n2\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n"),
                   {"line 6: the POLYLINE's vertices do not end with SEQEND (found LINE at line 16)"}},
        BrokenCase{"VertexWithoutY", nullptr,
                   Drawing("0\nPOLYLINE\n70\n0\n0\nVERTEX\n10\n1\n30\n2\n0\nSEQEND\n"),
                   {"line 10: VERTEX has no group 20 (y)"}},
        BrokenCase{"LightPolylineYWithoutX", nullptr,
                   Drawing("0\nLWPOLYLINE\n90\n2\n10\n0\n20\n0\n20\n5\n"),
                   {"line 13: LWPOLYLINE: a y (group 20) without the x before it"}},
        BrokenCase{"LightPolylineXWithoutY", nullptr, Drawing("0\nLWPOLYLINE\n90\n2\n10\n0\n20\n0\n10\n5\n"),
                   {"line 14: LWPOLYLINE: the vertex has an x (group 10) but no y (group 20)"}},
        BrokenCase{"LightPolylineCountDisagrees", nullptr,
                   Drawing("0\nLWPOLYLINE\n90\n3\n10\n0\n20\n0\n10\n5\n20\n5\n"),
                   {"line 6: LWPOLYLINE declares 3 vertices (group 90) but gives 2"}},
        BrokenCase{"FlagsNotInteger", nullptr, Drawing("0\nLWPOLYLINE\n70\n1.5\n10\n0\n20\n0\n"),
                   {"line 8: '1.5' is not an integer (group 70)"}},
        BrokenCase{"SplineOfOnePoint", nullptr, Drawing("0\nSPLINE\n74\n1\n11\n1\n21\n2\n31\n3\n"),
                   {"line 6: the SPLINE has fewer than two fit points"}},
        BrokenCase{"SplineWithoutPoints", nullptr, Drawing("0\nSPLINE\n71\n3\n"),
                   {"line 6: the SPLINE has fewer than two control points"}},
        BrokenCase{"InfiniteCoordinate", nullptr, Drawing("0\nPOINT\n10\ninf\n20\n0\n"),
                   {"line 8: 'inf' is not a number (group 10)"}},
        BrokenCase{"PlusBeforeMinus", nullptr, Drawing("0\nPOINT\n10\n+-5\n20\n0\n"),
                   {"broken.dxf: line 8: '+-5' is not a number (group 10)"}},
        BrokenCase{"PlusAlone", nullptr, Drawing("0\nPOINT\n10\n1\n20\n+\n"),
                   {"broken.dxf: line 10: '+' is not a number (group 20)"}},
        BrokenCase{"NumberBeyondDoubleRange", nullptr, Drawing("0\nPOINT\n10\n1e999\n20\n0\n"),
                   {"line 8: '1e999' is not a number (group 10)"}}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// ---- what the reader accepts beyond the fixtures -------------------------------------

struct AcceptedCase {
    const char* name;
    std::string contents;
    // Expected entities in sketch order; an empty list, as in the BLOCKS and mesh rows, means the
    // sketch exists but holds nothing.
    std::vector<SketchEntity> entities;
    std::map<std::string, long> skipped;
};

std::ostream& operator<<(std::ostream& out, const AcceptedCase& row) { return out << row.name; }

class DxfAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(DxfAccepted, ReadsTheEntities)
{
    const AcceptedCase& row = GetParam();
    ScratchDir dir;
    // Every row is written as accepted.dxf into a fresh scratch folder.
    const std::wstring path = dir.Write("accepted.dxf", row.contents);
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    ASSERT_EQ(app->LoadFileAsDocument(CComBSTR(path.c_str()), CComBSTR(L""), &doc), S_OK) << LastLoadError();
    // Even a file with no entity taken still yields exactly one sketch.
    auto sketches = Sketches(doc);
    ASSERT_EQ(sketches.size(), 1u);
    auto entities = SketchEntitiesOf(sketches[0]);
    ASSERT_EQ(entities.size(), row.entities.size());
    for (size_t i = 0; i < entities.size(); ++i) {
        EXPECT_EQ(entities[i].type, row.entities[i].type) << "entity " << i;
        EXPECT_EQ(entities[i].coordinates, row.entities[i].coordinates) << "entity " << i;
    }
    EXPECT_EQ(SkippedEntities(sketches[0]), row.skipped);
}

// In CommentFirstAndTrailingBlanks a 999 comment may come first, spaces around codes and values
// are ignored, the last line has no newline, and +1.5, .5, 2. and -3e1 read as 1.5, 0.5, 2 and
// -30, with z 0 where groups 30 and 31 are absent. Entities in BLOCKS are not read, and INSERT is
// counted as skipped. A closed one-point polyline repeats its point, 4,5,2 twice with the
// LWPOLYLINE elevation 2 as z; a closed empty one stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, DxfAccepted,
    testing::Values(
        AcceptedCase{"CommentFirstAndTrailingBlanks",
                     "999\nmade by hand\n  0 \nSECTION  \n  2\nENTITIES\n 0\nLINE\n 10\n+1.5  \n20\n.5\n11\n2.\n21\n-3e1\n"
                     "0\nENDSEC\n0\nEOF",
                     {{Type::Line, {1.5, 0.5, 0, 2, -30, 0}}},
                     {}},
        AcceptedCase{"OnlyTheEntitiesSectionIsRead",
                     "0\nSECTION\n2\nBLOCKS\n0\nLINE\n10\n5\n20\n5\n11\n6\n21\n6\n0\nENDSEC\n" +
                         Drawing("0\nINSERT\n2\nblock\n0\nCIRCLE\n40\n1\n0\nINSERT\n2\nblock\n"),
                     {},
                     {{"CIRCLE", 1}, {"INSERT", 2}}},
        AcceptedCase{"MeshPolylinesAreSkipped",
                     Drawing("0\nPOLYLINE\n70\n64\n0\nVERTEX\n10\n1\n20\n2\n0\nSEQEND\n0\nVERTEX\n10\n1\n20\n1\n"),
                     {},
                     {{"POLYLINE", 1}, {"VERTEX", 1}}},
        AcceptedCase{"EmptyAndOnePointPolylines",
                     Drawing("0\nPOLYLINE\n70\n1\n0\nSEQEND\n0\nLWPOLYLINE\n70\n1\n38\n2\n10\n4\n20\n5\n"
                             "0\nPOLYLINE\n70\n9\n0\nVERTEX\n10\n1\n20\n2\n30\n3\n0\nSEQEND\n"),
                     {{Type::Polyline, {}}, {Type::Polyline, {4, 5, 2, 4, 5, 2}}, {Type::Polyline, {1, 2, 3, 1, 2, 3}}},
                     {}},
        AcceptedCase{"SplineWithFitAndControlPointsUsesTheFitPoints",
                     Drawing("0\nSPLINE\n73\n2\n74\n2\n10\n9\n20\n9\n10\n8\n20\n8\n11\n1\n21\n2\n31\n3\n11\n4\n21\n5\n"),
                     {{Type::Spline, {1, 2, 3, 4, 5, 0}}},
                     {}}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

}  // namespace
