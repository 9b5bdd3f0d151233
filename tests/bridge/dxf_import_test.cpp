// DXF files through the host simulator: a folder's files of one name loaded and deleted, a
// file the host cannot read kept, and each drawing read back with the sketch readers.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "TVRSWUtils.h"
#include "bridge_test_support.h"
#include "scratch_folder.h"

using namespace bridge_test;

namespace
{
using Xyz = std::array<double, 3>;
using Points = std::vector<Xyz>;

// Joins MESHVANE_DXF_FIXTURES and the name, then turns every forward slash into a backslash, so
// the whole path uses one separator.
std::wstring Fixture(const wchar_t* name)
{
    std::wstring path = CString(MESHVANE_DXF_FIXTURES).str() + L"\\" + name;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Gives an empty CString when there is no active document or it gives no title.
CString ActiveTitle(IHostApp* app)
{
    CComPtr<IHostModelDoc> doc;
    app->GetActiveDocument(&doc);
    CComBSTR title;
    if (doc)
        doc->GetTitle(&title);
    return title.m_str ? title.ToString() : CString();
}

class DxfImport : public HostTest
{
};
}

// Four files carry the name plan. Three load, while plan_bad.dxf holds contents the host cannot
// read, so the call gives FALSE with a count of 3; plan.dxfx and other.dxf are not of the name and
// stay.
TEST_F(DxfImport, LoadsAndDeletesTheFilesOfTheNameAndKeepsTheOneTheHostCannotRead)
{
    ScratchFolder folder;
    for (const wchar_t* name : {L"plan.dxf", L"plan_1.dxf", L"plan2.dxf", L"other.dxf"})
        folder.Copy(Fixture(name), name);
    folder.Copy(Fixture(L"not_dxf.dxf"), L"plan_bad.dxf");
    // It fits the search pattern only through its short name, and the import must leave it alone.
    folder.Copy(Fixture(L"plan.dxf"), L"plan.dxfx");  // its short name fits the pattern
    TVRSWUtils::SetLastErrorText(L"");
    // Cleared so the log holds only the import's calls: one load per file of the name, including
    // the one that fails.
    hostsim::ClearCallLog();

    // Taken before the import; after all documents are closed the count must come back to it.
    const long before = hostsim::LiveReferences();
    int count = -1;
    EXPECT_EQ(FALSE, TVRSWUtils::ImportDxfFiles(app, CString(folder.Path(L"plan.dxf").c_str()), &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(CString(L"Unable to load DXF file\n"), TVRSWUtils::GetLastErrorText());
    EXPECT_EQ((std::set<std::wstring>{L"other.dxf", L"plan.dxfx", L"plan_bad.dxf"}), folder.Files());
    EXPECT_EQ(4u, hostsim::CallLog().size()) << "one load per file of the name";

    // The documents stay with the host; the last one loaded is active and holds its file's line.
    const CString title = ActiveTitle(app);
    // Which load ends up active depends on the order the files are found, so any of the three
    // successful titles is accepted.
    const std::vector<std::wstring> titles = {L"plan", L"plan_1", L"plan2"};
    ASSERT_NE(titles.end(), std::find(titles.begin(), titles.end(), title.str())) << Narrow(title);
    CComPtr<IHostModelDoc> active;
    app->GetActiveDocument(&active);
    auto sketches = hostsim::Sketches(active);
    ASSERT_EQ(1u, sketches.size());
    ON_ClassArray<ON_Line> lines;
    ASSERT_EQ(1, TVRSWON::ReadSketchLines(sketches[0], lines));
    ASSERT_EQ(1, lines.Count());
    // The fixtures differ only in the end of their one line: x is 1 for plan, 2 for plan_1 and 3
    // for plan2.
    const double end = title == L"plan" ? 1 : title == L"plan_1" ? 2 : 3;
    EXPECT_EQ(ON_3dPoint(end, 0, 0), lines[0].to);
    // The test's own references are dropped before closing, or they would count against the import
    // in the comparison below.
    sketches.clear();
    active.Release();

    hostsim::CloseAllDocuments(app);
    EXPECT_EQ(before, hostsim::LiveReferences()) << "the import holds nothing of the loaded documents";
}

// ---- drawings read back

struct DrawingCase {
    const wchar_t* fixture;
    // Each line is given by its two end points, in from and to order.
    std::vector<std::array<Xyz, 2>> lines;
    std::vector<Points> polylines;
    std::vector<Points> splines;  // their points, which become the control points
};
void PrintTo(const DrawingCase& c, std::ostream* os)
{
    *os << Narrow(CString(c.fixture));
}

class DxfDrawing : public DxfImport, public ::testing::WithParamInterface<DrawingCase>
{
};

TEST_P(DxfDrawing, ReadsBackWhatTheFileHolds)
{
    const DrawingCase& c = GetParam();
    ScratchFolder folder;
    folder.Copy(Fixture(c.fixture), L"drawing.dxf");
    int count = -1;
    // The path has no extension, so the name drawing matches drawing.dxf, and that file is deleted
    // after the import.
    ASSERT_EQ(TRUE, TVRSWUtils::ImportDxfFiles(app, CString(folder.Path(L"drawing").c_str()), &count));
    EXPECT_EQ(1, count);
    EXPECT_TRUE(folder.Files().empty());

    CComPtr<IHostModelDoc> doc;
    app->GetActiveDocument(&doc);
    auto sketches = hostsim::Sketches(doc);
    ASSERT_EQ(1u, sketches.size());
    IHostSketch* sketch = sketches[0];

    ON_ClassArray<ON_Line> lines;
    // Each reader is expected to give 1 when the sketch holds entities of its kind and 0 when it
    // holds none.
    EXPECT_EQ(c.lines.empty() ? 0 : 1, Released([&] { return TVRSWON::ReadSketchLines(sketch, lines); }));
    std::vector<std::array<Xyz, 2>> gotLines;
    for (int i = 0; i < lines.Count(); ++i)
        gotLines.push_back({Xyz{lines[i].from.x, lines[i].from.y, lines[i].from.z},
                            Xyz{lines[i].to.x, lines[i].to.y, lines[i].to.z}});
    EXPECT_EQ(c.lines, gotLines);

    ON_ClassArray<ON_Polyline> polylines;
    EXPECT_EQ(c.polylines.empty() ? 0 : 1, Released([&] { return TVRSWON::ReadSketchPolylines(sketch, polylines); }));
    std::vector<Points> gotPolylines;
    for (int i = 0; i < polylines.Count(); ++i) {
        gotPolylines.emplace_back();
        for (int j = 0; j < polylines[i].Count(); ++j)
            gotPolylines.back().push_back({polylines[i][j].x, polylines[i][j].y, polylines[i][j].z});
    }
    EXPECT_EQ(c.polylines, gotPolylines);

    ON_ClassArray<ON_NurbsCurve> curves;
    EXPECT_EQ(c.splines.empty() ? 0 : 1, Released([&] { return TVRSWON::ReadSketchSplines(sketch, curves); }));
    ASSERT_EQ(c.splines.size(), static_cast<size_t>(curves.Count()));
    for (int i = 0; i < curves.Count(); ++i) {
        SCOPED_TRACE(i);
        const Points& points = c.splines[static_cast<size_t>(i)];
        // Order 3 means degree 2.
        EXPECT_EQ(3, curves[i].Order());
        Points cvs;
        for (int k = 0; k < curves[i].CVCount(); ++k) {
            ON_3dPoint p;
            curves[i].GetCV(k, p);
            cvs.push_back({p.x, p.y, p.z});
        }
        EXPECT_EQ(points, cvs);
        ON_3dPoint start, end;
        // Each curve must start and end exactly at its first and last control points.
        curves[i].EvPoint(curves[i].Domain()[0], start);
        curves[i].EvPoint(curves[i].Domain()[1], end);
        EXPECT_EQ((Xyz{start.x, start.y, start.z}), points.front());
        EXPECT_EQ((Xyz{end.x, end.y, end.z}), points.back());
    }
}

namespace
{
const DrawingCase R12 = {
    L"drawing_r12.dxf",
    {{Xyz{0, 0, 0}, Xyz{10, 0, 0}}, {Xyz{1.5, -2.25, 3}, Xyz{4, 5, 6}}},
    {{{0, 0, 2.5}, {5, 0, 2.5}, {5, 5, 2.5}},
     {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 10, 0}},
     {{1, 1, 1}, {2, 2, 2}, {3, 3, 5}}},
    {}};
const DrawingCase R2018 = {
    L"drawing_r2018.dxf",
    {{Xyz{0, 0, 0}, Xyz{3, 4, 0}}},
    {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
     {{0, 0, 7.5}, {4, 0, 7.5}, {4, 3, 7.5}, {0, 3, 7.5}, {0, 0, 7.5}},
     {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}},
    {{{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {6, 1, 2}}, {{0, 0, 0}, {2, 4, 0}, {5, 4, 0}, {7, 0, 0}}}};
// Copies the expectations under another fixture name, so the variant file must read back exactly
// as drawing_r2018.dxf does.
DrawingCase Renamed(DrawingCase c, const wchar_t* fixture)
{
    c.fixture = fixture;
    return c;
}
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DxfDrawing,
                         ::testing::Values(R12, R2018, Renamed(R2018, L"variant_crlf_unpadded.dxf")),
                         [](const ::testing::TestParamInfo<DrawingCase>& info) {
                             // Cuts at the first dot and keeps only letters and digits, so
                             // drawing_r12.dxf gives drawingr12, a valid test name.
                             std::string name = Narrow(CString(info.param.fixture));
                             name = name.substr(0, name.find('.'));
                             std::string out;
                             for (char ch : name)
                                 if (isalnum(static_cast<unsigned char>(ch)))
                                     out += ch;
                             return out;
                         });
