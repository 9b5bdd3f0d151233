// Mesh extraction from the active document and from a part's bodies.
#include <climits>
#include <cmath>
#include <limits>

#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
// The bridge's last-error text as the library loaded, read before any test runs.
CString g_initialErrorText(L"<not read>");

// A global environment's SetUp runs once before the first test, so the text captured here is
// whatever the library held at load, before any test could set it.
class InitialErrorText : public ::testing::Environment
{
    void SetUp() override { g_initialErrorText = TVRSWON::GetLastErrorText(); }
};
// Registration happens during static initialization, before main; gtest takes ownership of the
// environment, and the pointer is kept only so the call has somewhere to go.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new InitialErrorText);

// An array that already holds one mesh, as a caller's leftover.
void PutOneMesh(ON_ClassArray<ON_Mesh>& meshes, CStringArray& names)
{
    // The mesh holds a single triangle, so FirstX can read it, and the name entry matches it;
    // tests use this pair to tell whether a call emptied the outputs, appended to them, or left
    // them alone.
    ON_Mesh m;
    TVRSWON::AddTriangleToMesh(m, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0));
    meshes.Append(m);
    names.Add(L"leftover");
}

// X of the first corner of the first face; the mesh must have at least one face. The tests place
// each body's triangle at a distinct x, so this value tells which body a mesh came from.
float FirstX(const ON_Mesh& mesh)
{
    return mesh.m_V[mesh.m_F[0].vi[0]].x;
}

class DocumentMeshes : public HostTest
{
protected:
    // Extraction from the active document through the test's app; tests pass nullptr for names
    // when they check only the meshes.
    BOOL Active(ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
    {
        return Released([&] { return TVRSWON::GetActiveDocumentMeshes(app, meshes, names); });
    }
};
}

// Modifying the returned copy must leave both the getter's result and m_strLastError unchanged.
TEST(LastErrorText, EmptyAtLoadAndGetterReturnsACopy)
{
    EXPECT_EQ(CString(), g_initialErrorText);
    TVRSWON::SetLastErrorText(L"Some text");
    CString copy = TVRSWON::GetLastErrorText();
    EXPECT_EQ(CString(L"Some text"), copy);
    copy += L" changed";
    EXPECT_EQ(CString(L"Some text"), TVRSWON::GetLastErrorText());
    EXPECT_EQ(CString(L"Some text"), TVRSWON::m_strLastError);
}

// With no document open, the call fails before extraction starts, so the leftover mesh and name
// survive; contrast the drawing case, where both outputs are emptied.
TEST_F(DocumentMeshes, NoActiveDocumentFailsAndLeavesTheOutputs)
{
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    PutOneMesh(meshes, names);
    EXPECT_FALSE(Active(meshes, &names));
    EXPECT_EQ(CString(L"Unable to retrieve active model"), TVRSWON::GetLastErrorText());
    EXPECT_EQ(1, meshes.Count());
    EXPECT_EQ(1, names.GetSize());
}

// A failing GetActiveDocument is reported with the same text as having no document at all.
TEST_F(DocumentMeshes, ActiveDocumentCallFailingCountsAsNoDocument)
{
    Open(PartModel({TriangleBody(L"A")}));
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostApp::GetActiveDocument");
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_FALSE(Active(meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to retrieve active model"), TVRSWON::GetLastErrorText());
}

// A drawing gets past the active-document step, and extraction empties meshes and names before it
// fails.
TEST_F(DocumentMeshes, DrawingFailsWithEmptiedOutputs)
{
    auto drawing = std::make_shared<hostsim::Model>();
    drawing->kind = hostsim::Model::Kind::Drawing;
    drawing->title = L"Sheet.SLDDRW";
    Open(drawing);
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    PutOneMesh(meshes, names);
    EXPECT_FALSE(Active(meshes, &names));
    EXPECT_EQ(CString(L"Unable to extract meshes from document"), TVRSWON::GetLastErrorText());
    EXPECT_EQ(0, meshes.Count());
    EXPECT_EQ(0, names.GetSize());
}

// The fourth TriangleBody argument false hides a body; when every body is hidden, extraction
// yields nothing and fails with the document text.
TEST_F(DocumentMeshes, PartWithAllBodiesHiddenFailsWithTheDocumentText)
{
    Open(PartModel({TriangleBody(L"A", 0, 0, false), TriangleBody(L"B", 0, 1, false)}));
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_FALSE(Active(meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to extract meshes from document"), TVRSWON::GetLastErrorText());
    EXPECT_EQ(0, meshes.Count());
}

TEST_F(DocumentMeshes, SolidBodiesComeFirstThenSheetsAllWithOneColour)
{
    auto model = PartModel({TriangleBody(L"Sheet", 30, 1), TriangleBody(L"Solid1", 10, 0),
                            TriangleBody(L"Hidden", 40, 0, false), TriangleBody(L"Solid2", 20, 0)},
                           L"Lid.old.prt");
    model->material = Material(0.5, 0.25, 1.0, 0.0);
    Open(model);
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Active(meshes, &names));
    ASSERT_EQ(3, meshes.Count());
    EXPECT_EQ(10.0f, FirstX(meshes[0]));
    EXPECT_EQ(20.0f, FirstX(meshes[1]));
    EXPECT_EQ(30.0f, FirstX(meshes[2]));
    for (int i = 0; i < meshes.Count(); ++i) {
        ASSERT_EQ(1, meshes[i].m_C.Count());
        EXPECT_EQ((std::array<int, 4>{127, 63, 255, 255}), Rgba(meshes[i].m_C[0]));
        EXPECT_EQ(1, meshes[i].m_F.Count());
    }
    ASSERT_EQ(3, names.GetSize());
    EXPECT_EQ(CString(L"Lid.old-Solid1"), names[0]);
    EXPECT_EQ(CString(L"Lid.old-Solid2"), names[1]);
    EXPECT_EQ(CString(L"Lid.old-Sheet"), names[2]);
}

// The degenerate body is skipped, and the overall call still succeeds; success does not clear the
// error text set while skipping it.
TEST_F(DocumentMeshes, OneUnusableBodyIsSkippedAndItsTextStays)
{
    Open(PartModel({TriangleBody(L"A", 1), DegenerateBody(L"Bad"), TriangleBody(L"C", 3)}));
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Active(meshes, &names));
    ASSERT_EQ(2, meshes.Count());
    EXPECT_EQ(1.0f, FirstX(meshes[0]));
    EXPECT_EQ(3.0f, FirstX(meshes[1]));
    EXPECT_EQ(CString(L"[TVRSWON::GetMeshFromBody] Invalid mesh"), TVRSWON::GetLastErrorText());
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(CString(L"Part1-A"), names[0]);
    EXPECT_EQ(CString(L"Part1-C"), names[1]);
}

// Of the bodies at x 1, 2 and 3, the one whose start face cannot be read drops out, so the body at
// 3 becomes the second mesh.
TEST_F(DocumentMeshes, BodyWithoutStartFaceIsSkipped)
{
    Open(PartModel({TriangleBody(L"A", 1), TriangleBody(L"B", 2), TriangleBody(L"C", 3)}));
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostBody::GetStartFace", {E_FAIL, 1, 1});
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Active(meshes, nullptr));
    ASSERT_EQ(2, meshes.Count());
    EXPECT_EQ(3.0f, FirstX(meshes[1]));
    EXPECT_EQ(CString(L"Unable to get first face of body"), TVRSWON::GetLastErrorText());
}

// A missing material and a failing GetMaterialValues call both give white with alpha 0; closing
// all documents between passes keeps the next Open the only document.
TEST_F(DocumentMeshes, PartWithoutMaterialIsWhiteWithAlphaZero)
{
    for (bool injected : {false, true}) {
        SCOPED_TRACE(injected);
        auto model = PartModel({TriangleBody(L"A"), TriangleBody(L"B", 0, 1)});
        if (injected)
            model->material = Material(0.1, 0.2, 0.3, 0.0);  // present, but the call fails
        Open(model);
        hostsim::FailureScope scope;
        if (injected)
            hostsim::InjectFailure("IHostPartDoc::GetMaterialValues");
        ON_ClassArray<ON_Mesh> meshes;
        ASSERT_TRUE(Active(meshes, nullptr));
        ASSERT_EQ(2, meshes.Count());
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(1, meshes[i].m_C.Count());
            EXPECT_EQ((std::array<int, 4>{255, 255, 255, 0}), Rgba(meshes[i].m_C[0]));
        }
        hostsim::CloseAllDocuments(app);
    }
}

// Material values -> colour: truncation toward zero, out-of-range and NaN products give the
// most negative integer, then each channel is clamped to 0..255.
struct ColourCase {
    const char* what;
    // Per the cases below, indices 0 to 2 are red, green and blue, and index 7 is transparency;
    // the rest are never read.
    std::array<double, 9> values;
    // Expected channels; alpha is 255 times one minus transparency, e.g. 0.3 gives 178.5, which
    // truncates to 178.
    std::array<int, 4> rgba;
};
// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.what;
}


class PartColour : public DocumentMeshes, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(PartColour, MaterialValuesGiveTheColour)
{
    auto model = PartModel({TriangleBody(L"A")});
    model->material = GetParam().values;
    Open(model);
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Active(meshes, nullptr));
    ASSERT_EQ(1, meshes.Count());
    ASSERT_EQ(1, meshes[0].m_C.Count());
    EXPECT_EQ(GetParam().rgba, Rgba(meshes[0].m_C[0]));
}

// These feed the cases whose products cannot be converted to an integer; by the rule above, each
// yields channel 0.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each instance is named by its case's what field. TransparencyHugeNegative gives (1 + 1e10) *
// 255, which overflows to the most negative integer and clamps to alpha 0.
INSTANTIATE_TEST_SUITE_P(
    Values, PartColour,
    ::testing::Values(
        ColourCase{"Opaque", Material(0.5, 0.25, 1.0, 0.0), {127, 63, 255, 255}},
        ColourCase{"Transparency03", Material(0.5, 0.25, 1.0, 0.3), {127, 63, 255, 178}},
        ColourCase{"FullyTransparent", Material(0, 0, 0, 1.0), {0, 0, 0, 0}},
        ColourCase{"RedAboveOne", Material(1.2, 0, 0, 0), {255, 0, 0, 255}},
        ColourCase{"RedBelowZero", Material(-0.1, 0, 0, 0), {0, 0, 0, 255}},
        ColourCase{"RedNaN", Material(kNaN, 0, 0, 0), {0, 0, 0, 255}},
        // Products that do not fit in 32 bits become the most negative integer, hence 0.
        ColourCase{"RedHuge", Material(1e10, 0, 0, 0), {0, 0, 0, 255}},
        ColourCase{"RedInfinite", Material(kInf, 0, 0, 0), {0, 0, 0, 255}},
        ColourCase{"TransparencyHugeNegative", Material(0, 0, 0, -1e10), {0, 0, 0, 0}},
        ColourCase{"UnusedValuesIgnored", {0.2, 0.4, 0.6, 9, 9, 9, 9, 0.0, 9}, {51, 102, 153, 255}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.what); });

// "Lid.old.prt" gives "Lid.old"; a failing or null title falls back to "Part"; a title with no
// dot, like "Lid", is used whole.
TEST_F(DocumentMeshes, PartNameComesFromTheTitleCutBeforeTheLastDot)
{
    struct Case {
        const wchar_t* title;
        bool titleFails;
        const wchar_t* expected;
    };
    for (const Case& c : {Case{L"Lid.old.prt", false, L"Lid.old-Shell"}, Case{L"Lid.old.prt", true, L"Part-Shell"},
                          Case{nullptr, false, L"Part-Shell"}, Case{L"Lid", false, L"Lid-Shell"}}) {
        SCOPED_TRACE(c.expected);
        Open(PartModel({TriangleBody(L"Shell")}, c.title));
        hostsim::FailureScope scope;
        if (c.titleFails)
            hostsim::InjectFailure("IHostModelDoc::GetTitle");
        ON_ClassArray<ON_Mesh> meshes;
        CStringArray names;
        ASSERT_TRUE(Active(meshes, &names));
        ASSERT_EQ(1, names.GetSize());
        EXPECT_EQ(CString(c.expected), names[0]);
        hostsim::CloseAllDocuments(app);
    }
}

// When GetName fails, the body's part of the name falls back to "Body".
TEST_F(DocumentMeshes, BodyWithoutNameIsCalledBody)
{
    Open(PartModel({TriangleBody(nullptr)}, L"Lid.prt"));
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostBody::GetName");
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Active(meshes, &names));
    ASSERT_EQ(1, names.GetSize());
    EXPECT_EQ(CString(L"Lid-Body"), names[0]);
}

// Bodies are enumerated once per kind, solids then sheets; with one enumeration failing, the call
// still succeeds, and only the sheet at x 2 comes back.
TEST_F(DocumentMeshes, NoEnumeratorForOneKindLeavesTheOther)
{
    Open(PartModel({TriangleBody(L"Solid", 1, 0), TriangleBody(L"Sheet", 2, 1)}));
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostPartDoc::EnumBodies", {E_FAIL, 0, 1});
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Active(meshes, nullptr));
    ASSERT_EQ(1, meshes.Count());
    EXPECT_EQ(2.0f, FirstX(meshes[0]));
}

// The host call succeeds but hands back no enumerator. GetPartMeshes fails with the part text, and
// the document path then overwrites it with its own text.
TEST_F(DocumentMeshes, NoEnumeratorAtAllGivesThePartTextThenTheDocumentText)
{
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Solid")}));
    CComQIPtr<IHostPartDoc> part(doc.p);
    ASSERT_TRUE(part);
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostPartDoc::EnumBodies", {S_OK});  // succeeds without an enumerator
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_FALSE(Released([&] { return TVRSWON::GetPartMeshes(part, meshes, nullptr, VARIANT_TRUE); }));
    EXPECT_EQ(CString(L"Unable to get part bodies"), TVRSWON::GetLastErrorText());
    EXPECT_FALSE(Active(meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to extract meshes from document"), TVRSWON::GetLastErrorText());
}

// GetPartMeshes appends without emptying: leftover plus Shown gives 2. With VARIANT_FALSE, hidden
// bodies are included too, adding Shown and Hidden for a total of 4, with Hidden at index 3.
TEST_F(DocumentMeshes, PartMeshesAppendAndHonourVisibility)
{
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Shown", 1), TriangleBody(L"Hidden", 2, 0, false)}));
    CComQIPtr<IHostPartDoc> part(doc.p);
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    PutOneMesh(meshes, names);
    ASSERT_TRUE(Released([&] { return TVRSWON::GetPartMeshes(part, meshes, &names, VARIANT_TRUE); }));
    EXPECT_EQ(2, meshes.Count());
    ASSERT_TRUE(Released([&] { return TVRSWON::GetPartMeshes(part, meshes, &names, VARIANT_FALSE); }));
    ASSERT_EQ(4, meshes.Count());
    ASSERT_EQ(4, names.GetSize());
    EXPECT_EQ(CString(L"leftover"), names[0]);
    EXPECT_EQ(CString(L"Part1-Shown"), names[1]);
    EXPECT_EQ(CString(L"Part1-Hidden"), names[3]);
    EXPECT_EQ(2.0f, FirstX(meshes[3]));
}

// Two leftovers are discarded, and only the part's single body remains.
TEST_F(DocumentMeshes, DocumentMeshesEmptiesBothOutputsFirst)
{
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"A")}));
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    PutOneMesh(meshes, names);
    PutOneMesh(meshes, names);
    ASSERT_TRUE(Released([&] { return TVRSWON::GetDocumentMeshes(doc, meshes, &names); }));
    EXPECT_EQ(1, meshes.Count());
    ASSERT_EQ(1, names.GetSize());
    EXPECT_EQ(CString(L"Part1-A"), names[0]);
}

// rfind with position 0 is a prefix test. The two EnumBodies calls pass kind 0 and then kind 1,
// and every Next call asks for exactly one body.
TEST_F(DocumentMeshes, BodiesAreAskedOneAtATimeSolidsThenSheets)
{
    Open(PartModel({TriangleBody(L"A"), TriangleBody(L"B", 0, 1)}));
    hostsim::ClearCallLog();
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Active(meshes, nullptr));
    std::vector<std::string> enums, nexts;
    for (const std::string& call : hostsim::CallLog()) {
        if (call.rfind("IHostPartDoc::EnumBodies(", 0) == 0)
            enums.push_back(call);
        if (call.rfind("IHostBodyEnum::Next(", 0) == 0)
            nexts.push_back(call);
    }
    ASSERT_EQ(2u, enums.size());
    EXPECT_EQ(0u, enums[0].find("IHostPartDoc::EnumBodies(0,"));
    EXPECT_EQ(0u, enums[1].find("IHostPartDoc::EnumBodies(1,"));
    ASSERT_FALSE(nexts.empty());
    for (const std::string& call : nexts)
        EXPECT_EQ(0u, call.find("IHostBodyEnum::Next(1")) << call;
}

// No host fixture here. Each entry point fails on a null pointer with its own text, and
// GetDocumentMeshes reuses the document-extraction text.
TEST(DocumentMeshesNoHost, NullPointersFailWithTheirTexts)
{
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_FALSE(TVRSWON::GetActiveDocumentMeshes(nullptr, meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to retrieve active model"), TVRSWON::GetLastErrorText());
    EXPECT_FALSE(TVRSWON::GetDocumentMeshes(nullptr, meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to extract meshes from document"), TVRSWON::GetLastErrorText());
    EXPECT_FALSE(TVRSWON::GetPartMeshes(nullptr, meshes, nullptr, VARIANT_TRUE));
    EXPECT_EQ(CString(L"Unable to get part bodies"), TVRSWON::GetLastErrorText());
}
