// Mesh extraction from an assembly: the component walk, placement, unit and colour.
#include <cstring>

#include "TVRSWON_internal.h"
#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
// X of the first corner of the first triangle; the mesh must have at least one face and one
// vertex, or the indexing reads out of range.
float FirstX(const ON_Mesh& mesh)
{
    return mesh.m_V[mesh.m_F[0].vi[0]].x;
}

// The first corner of the first triangle as a Corner, so a test can compare all three coordinates
// with one EXPECT_EQ.
Corner FirstCorner(const ON_Mesh& mesh)
{
    const ON_3fPoint& p = mesh.m_V[mesh.m_F[0].vi[0]];
    return {p.x, p.y, p.z};
}

// A part model whose reported length unit is `unit`; std::nullopt makes the part report no unit at
// all (see the NoUnitReported case).
std::shared_ptr<hostsim::Model> UnitPart(std::optional<long> unit, std::vector<hostsim::Body> bodies,
                                         const wchar_t* title = L"Piece.SLDPRT")
{
    auto part = PartModel(std::move(bodies), title);
    part->lengthUnit = unit;
    return part;
}

// Fixture for the mesh-extraction tests: each test opens its model in the fresh host that HostTest
// makes.
class AssemblyMeshes : public HostTest
{
protected:
    // Opens the assembly and extracts its meshes inside Released, so a leaked or over-released
    // host reference fails the test. `names` may be null when the test does not check names.
    BOOL Extract(std::shared_ptr<hostsim::Model> assembly, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
    {
        Open(std::move(assembly));
        return Released([&] { return TVRSWON::GetActiveDocumentMeshes(app, meshes, names); });
    }

    // The root component of an opened assembly.
    CComPtr<IHostComponent> Root(IHostModelDoc* doc)
    {
        // If the configuration or root lookup fails, `root` stays null; EXPECT_TRUE records the
        // failure, but the caller still gets the null pointer.
        CComPtr<IHostConfiguration> config;
        CComPtr<IHostComponent> root;
        if (doc->GetActiveConfiguration(&config) == S_OK && config)
            config->GetRootComponent(&root);
        EXPECT_TRUE(root);
        return root;
    }
};
}

// Codes 0 to 4 give the factors of millimetre, centimetre, metre, inch and foot, as the unit cases
// below show. Any other code, including 5 and -1, gives 1.0, the same as metre.
TEST(LengthUnit, FactorsByCodeWithTheFootFactorsExactBits)
{
    using tvrswon_detail::LengthUnitFactor;
    EXPECT_EQ(1000.0, LengthUnitFactor(0));
    EXPECT_EQ(100.0, LengthUnitFactor(1));
    EXPECT_EQ(1.0, LengthUnitFactor(2));
    EXPECT_EQ(39.37007874015748, LengthUnitFactor(3));
    EXPECT_EQ(1.0, LengthUnitFactor(5));
    EXPECT_EQ(1.0, LengthUnitFactor(-1));

    // The foot factor is checked by its exact bit pattern because it differs from 1.0 / 0.3048 in
    // the last bit only. Copying through memcpy reads the double's representation without breaking
    // aliasing rules.
    const double foot = LengthUnitFactor(4);
    unsigned long long bits = 0;
    std::memcpy(&bits, &foot, sizeof(bits));
    EXPECT_EQ(0x400A3F28FCA3F290ULL, bits);
    EXPECT_NE(1.0 / 0.3048, foot);  // the computed quotient is one unit lower
}

// The first nine host values are the rotation column by column, and the next three are the
// translation in metres. Values 12 to 15 (77, 88, 99, 111) are ignored, and the bottom row is
// always 0 0 0 1. For example, p[0..2] = 1, 2, 3 fill column 0, and translation 0.1 times 1000
// gives X[0][3] = 100.
TEST(Placement, RotationColumnByColumnAndOnlyTheTranslationScaled)
{
    const double p[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 0.2, 0.3, 77, 88, 99, 111};
    // The factor 1000 scales only the translation column; rotation entries 1 to 9 come through
    // unscaled.
    const ON_Xform x = tvrswon_detail::PlacementFromHost(p, 1000.0);
    const double expected[4][4] = {{1, 4, 7, 100}, {2, 5, 8, 200}, {3, 6, 9, 300}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[r][c], x.m_xform[r][c]) << "X[" << r << "][" << c << "]";
}

TEST(Placement, InchUnitMakesAnInchTranslationOne)
{
    const double p[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.0254, 0, 0, 0, 0, 0, 0};
    // 0.0254 m times the inch factor must come out as exactly 1.0 in doubles, not merely close to
    // it.
    EXPECT_EQ(1.0, tvrswon_detail::PlacementFromHost(p, tvrswon_detail::LengthUnitFactor(3)).m_xform[0][3]);
}

// Truncation is toward zero: 127.9 gives 127 and -12.9 gives -12. Values past either int bound,
// NaN and -infinity all give INT_MIN rather than being clamped.
TEST(ColourTruncation, OutOfRangeAndNaNGiveTheMostNegativeInteger)
{
    using tvrswon_detail::TruncateToInt32;
    EXPECT_EQ(127, TruncateToInt32(127.9));
    EXPECT_EQ(-12, TruncateToInt32(-12.9));
    EXPECT_EQ(2147483647, TruncateToInt32(2147483647.9));
    EXPECT_EQ(INT_MIN, TruncateToInt32(2147483648.0));
    EXPECT_EQ(INT_MIN, TruncateToInt32(-2147483648.5));  // truncates to INT_MIN itself
    EXPECT_EQ(INT_MIN, TruncateToInt32(-2147483649.0));
    EXPECT_EQ(INT_MIN, TruncateToInt32(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(INT_MIN, TruncateToInt32(-std::numeric_limits<double>::infinity()));
}

// A component referencing a part in a given unit, translated by one metre-based vector:
// its mesh's first corner (0,0,0) lands at the translation times the unit factor.
struct UnitCase {
    // Also becomes the generated test name through the INSTANTIATE lambda, so it must be letters,
    // digits or underscores only.
    const char* what;
    // std::nullopt means the part reports no unit.
    std::optional<long> unit;
    // The name of the host method to fail, in the form the simulator's InjectFailure expects.
    const char* failing;  // an injected host failure, or null
    // The component's translation in metres, as the host gives it.
    std::array<double, 3> translation;
    // The expected position of corner (0,0,0) in the part's own unit.
    Corner expected;
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.what;
}


class ComponentUnit : public AssemblyMeshes, public ::testing::WithParamInterface<UnitCase>
{
};

// The triangle's first corner is (0,0,0), so the corner that comes out equals the translation
// times the unit factor. For Millimetre, 0.1 m times 1000 gives x = 100.
TEST_P(ComponentUnit, TranslationIsScaledByTheReferencedDocumentsUnit)
{
    const UnitCase& c = GetParam();
    const auto& t = c.translation;
    auto assembly = AssemblyModel(MakeComponent(L"Asm", nullptr, std::nullopt,
                                                {MakeComponent(L"Piece-1", UnitPart(c.unit, {TriangleBody(L"B")}),
                                                               Translation(t[0], t[1], t[2]))}));
    hostsim::FailureScope scope;
    // Only the failure cases inject a failure; the others run with the host working normally.
    if (c.failing)
        hostsim::InjectFailure(c.failing);
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Extract(assembly, meshes, nullptr));
    ASSERT_EQ(1, meshes.Count());
    EXPECT_EQ(c.expected, FirstCorner(meshes[0]));
}

// UnknownCode 7 behaves like metre, with factor 1. The last three cases move 0.0254 m to 1, so
// when no unit can be read (none reported, the unit call fails, or there is no referenced
// document) the inch factor is used. Foot: 0.3048 m times the foot factor gives 1.
INSTANTIATE_TEST_SUITE_P(
    Units, ComponentUnit,
    ::testing::Values(
        UnitCase{"Millimetre", 0L, nullptr, {0.1, 0, 0.02}, {100, 0, 20}},
        UnitCase{"Centimetre", 1L, nullptr, {0.1, 0, 0.02}, {10, 0, 2}},
        UnitCase{"Metre", 2L, nullptr, {0.5, 0.25, 2}, {0.5f, 0.25f, 2}},
        UnitCase{"Inch", 3L, nullptr, {0.0254, 0, 0}, {1, 0, 0}},
        UnitCase{"Foot", 4L, nullptr, {0.3048, 0, 0}, {1, 0, 0}},
        UnitCase{"UnknownCode", 7L, nullptr, {0.5, 0, 0}, {0.5f, 0, 0}},
        UnitCase{"NoUnitReported", std::nullopt, nullptr, {0.0254, 0, 0}, {1, 0, 0}},
        UnitCase{"UnitCallFails", 0L, "IHostModelDoc::GetLengthUnit", {0.0254, 0, 0}, {1, 0, 0}},
        UnitCase{"NoReferencedDocument", 0L, "IHostComponent::GetModelDoc", {0.0254, 0, 0}, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.what); });

// TriangleBody with dx 2 puts each part's first corner at x = 2 in that part's own unit.
TEST_F(AssemblyMeshes, PartsInMixedUnitsEachKeepTheirOwnUnit)
{
    // One assembly, three parts in three units, each placed 0.0254 m along x: a mesh's corners
    // stay in its part's unit, and only its placement is taken into that unit.
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt,
        {MakeComponent(L"Mm-1", UnitPart(0L, {TriangleBody(L"B", 2.0f)}), Translation(0.0254, 0, 0)),
         MakeComponent(L"Inch-1", UnitPart(3L, {TriangleBody(L"B", 2.0f)}), Translation(0.0254, 0, 0)),
         MakeComponent(L"Metre-1", UnitPart(2L, {TriangleBody(L"B", 2.0f)}), Translation(0.0254, 0, 0))}));
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Extract(assembly, meshes, nullptr));
    ASSERT_EQ(3, meshes.Count());
    // EXPECT_NEAR is used because the scaled float sums, such as 2 + 0.0254, are not exact.
    const float expectedX[] = {27.4f, 3.0f, 2.0254f};  // 2 mm + 25.4 mm, 2 in + 1 in, 2 m + 0.0254 m
    for (int i = 0; i < 3; ++i) {
        const Corner corner = FirstCorner(meshes[i]);
        EXPECT_NEAR(expectedX[i], corner[0], 1e-5) << i;
        EXPECT_EQ(0.0f, corner[1]) << i;
        EXPECT_EQ(0.0f, corner[2]) << i;
    }
}

// Columns (0,1,0), (-1,0,0) and (0,0,1), then a translation of 0.001 m, which is 1 in this
// millimetre part; the trailing 5s are ignored. Corner (2,0,0) becomes 2 times column 0, which is
// (0,2,0), plus (1,0,0), giving (1,2,0).
TEST_F(AssemblyMeshes, RotationIsTakenAsTheHostGivesIt)
{
    // A quarter turn about z: (1,0,0) -> (0,1,0); column by column.
    std::array<double, 16> turn = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0.001, 0, 0, 5, 5, 5, 5};
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt,
        {MakeComponent(L"P-1", UnitPart(0L, {MakeBody(L"B", {MakeFace({{{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}}})})}),
                       turn)}));
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Extract(assembly, meshes, nullptr));
    ASSERT_EQ(1, meshes.Count());
    EXPECT_EQ((Corner{1, 2, 0}), FirstCorner(meshes[0]));
}

// The 100 m and 10 m placements of the outer components are not composed in. The leaf's own 1 m in
// a metre part gives x = 1.
TEST_F(AssemblyMeshes, DeepComponentIsPlacedByItsOwnPlacementAlone)
{
    auto part = UnitPart(2L, {TriangleBody(L"B")});
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, Translation(100, 0, 0),
        {MakeComponent(L"Sub-1", nullptr, Translation(10, 0, 0),
                       {MakeComponent(L"Piece-1", part, Translation(1, 0, 0))})}));
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Extract(assembly, meshes, nullptr));
    ASSERT_EQ(1, meshes.Count());
    EXPECT_EQ(1.0f, FirstX(meshes[0]));
}

// Every part is in metres, so each mesh's first x equals its component's translation: 1, 2, 3, 4
// in walk order. This shows that a component's own mesh comes before its children's and that
// subtrees are walked depth first.
TEST_F(AssemblyMeshes, WalkIsDepthFirstOwnMeshesBeforeChildren)
{
    auto a = UnitPart(2L, {TriangleBody(L"A")}, L"A.SLDPRT");
    auto b = UnitPart(2L, {TriangleBody(L"B")}, L"B.SLDPRT");
    auto c = UnitPart(2L, {TriangleBody(L"C")}, L"C.SLDPRT");
    auto d = UnitPart(2L, {TriangleBody(L"D")}, L"D.SLDPRT");
    // root(a) -> [ sub(b) -> [ leaf(c) ], other(d) ]
    auto assembly = AssemblyModel(MakeComponent(
        L"Root", a, Translation(1, 0, 0),
        {MakeComponent(L"Sub-1", b, Translation(2, 0, 0), {MakeComponent(L"Leaf-1", c, Translation(3, 0, 0))}),
         MakeComponent(L"Other-1", d, Translation(4, 0, 0))}));
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Extract(assembly, meshes, &names));
    ASSERT_EQ(4, meshes.Count());
    ASSERT_EQ(4, names.GetSize());
    const wchar_t* expected[] = {L"Root", L"Sub-1", L"Leaf-1", L"Other-1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CString(expected[i]), names[i]);
        EXPECT_EQ(float(i + 1), FirstX(meshes[i]));
        // Extraction through the active document gives each mesh exactly one colour entry.
        EXPECT_EQ(1, meshes[i].m_C.Count());
    }
}

// The bodiless middle component does not stop the walk into its child. Its error text is still the
// last error after the call succeeds.
TEST_F(AssemblyMeshes, ComponentWithoutBodiesStillWalksItsChildrenAndLeavesItsText)
{
    auto empty = std::make_shared<hostsim::Model>();  // a part without bodies
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt,
        {MakeComponent(L"Empty-1", empty, std::nullopt,
                       {MakeComponent(L"Piece-1", UnitPart(2L, {TriangleBody(L"B")}), Translation(0, 0, 0))})}));
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Extract(assembly, meshes, &names));
    ASSERT_EQ(1, meshes.Count());
    EXPECT_EQ(CString(L"Piece-1"), names[0]);
    // The last-error text is not reset when later steps succeed.
    EXPECT_EQ(CString(L"Unable to get component bodies"), TVRSWON::GetLastErrorText());
}

// When no component yields a body, the whole call fails, and the document-level text replaces the
// component-level one.
TEST_F(AssemblyMeshes, AssemblyWithoutAnyBodyFailsWithTheDocumentText)
{
    auto assembly = AssemblyModel(MakeComponent(L"Asm", nullptr, std::nullopt,
                                                {MakeComponent(L"Empty-1", std::make_shared<hostsim::Model>())}));
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_FALSE(Extract(assembly, meshes, nullptr));
    EXPECT_EQ(CString(L"Unable to extract meshes from document"), TVRSWON::GetLastErrorText());
}

// A part with one body is named by its component alone; a part with several bodies gets
// "component-body" names. The kind-1 body "Skin" is named the same way.
TEST_F(AssemblyMeshes, OneMeshIsNamedByItsComponentTwoByComponentAndBody)
{
    auto one = UnitPart(2L, {TriangleBody(L"Shell")});
    auto two = UnitPart(2L, {TriangleBody(L"Top"), TriangleBody(L"Skin", 0, 1)});
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt, {MakeComponent(L"Lid-1", one), MakeComponent(L"Box-2", two)}));
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Extract(assembly, meshes, &names));
    ASSERT_EQ(3, names.GetSize());
    EXPECT_EQ(CString(L"Lid-1"), names[0]);
    EXPECT_EQ(CString(L"Box-2-Top"), names[1]);
    EXPECT_EQ(CString(L"Box-2-Skin"), names[2]);
}

// The failure is injected after Open, so only extraction sees GetName fail; that is why Extract,
// which opens the model itself, is not used here.
TEST_F(AssemblyMeshes, UnnamedComponentIsCalledComponent)
{
    auto assembly = AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt,
        {MakeComponent(L"X", UnitPart(2L, {TriangleBody(L"A"), TriangleBody(L"B")}))}));
    Open(assembly);
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostComponent::GetName");
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    ASSERT_TRUE(Released([&] { return TVRSWON::GetActiveDocumentMeshes(app, meshes, &names); }));
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(CString(L"Component-A"), names[0]);
    EXPECT_EQ(CString(L"Component-B"), names[1]);
}

// Colour of a component's meshes: its own values, else its part's, else white with alpha 0.
struct ComponentColourCase {
    const char* what;
    bool ownMaterial;
    // Whether the referenced part carries material values of its own.
    enum class Doc { PartWithMaterial, PartWithout } doc;
    const char* failing;
    // The expected colour as 0 to 255 integers, in the order r, g, b, a.
    std::array<int, 4> rgba;
};
void PrintTo(const ComponentColourCase& c, std::ostream* os)
{
    *os << c.what;
}


class ComponentColour : public AssemblyMeshes, public ::testing::WithParamInterface<ComponentColourCase>
{
};

// Material(1, 0, 0, 0.5) gives 255, 0, 0, 127: alpha is 255 times (1 - 0.5) = 127.5, truncated to
// 127. A transparency of 0 gives alpha 255, and the white fallback has alpha 0.
TEST_P(ComponentColour, OwnValuesThenPartValuesThenWhite)
{
    const ComponentColourCase& c = GetParam();
    using Doc = ComponentColourCase::Doc;
    auto doc = UnitPart(2L, {TriangleBody(L"B")});
    if (c.doc == Doc::PartWithMaterial)
        doc->material = Material(0, 1, 0, 0);
    hostsim::Component comp = MakeComponent(L"C-1", doc, Translation(0, 0, 0));
    if (c.ownMaterial)
        comp.material = Material(1, 0, 0, 0.5);
    Open(AssemblyModel(MakeComponent(L"Asm", nullptr, std::nullopt, {comp})));

    hostsim::FailureScope scope;
    if (c.failing)
        hostsim::InjectFailure(c.failing);
    ON_ClassArray<ON_Mesh> meshes;
    ASSERT_TRUE(Released([&] { return TVRSWON::GetActiveDocumentMeshes(app, meshes, nullptr); }));
    ASSERT_EQ(1, meshes.Count());
    ASSERT_EQ(1, meshes[0].m_C.Count());
    EXPECT_EQ(c.rgba, Rgba(meshes[0].m_C[0]));
}

// When the component's own call fails, its part's values are used. When the part's call fails or
// there is no referenced document, the colour is white.
INSTANTIATE_TEST_SUITE_P(
    Sources, ComponentColour,
    ::testing::Values(
        ComponentColourCase{"OwnValues", true, ComponentColourCase::Doc::PartWithMaterial, nullptr, {255, 0, 0, 127}},
        ComponentColourCase{"PartValues", false, ComponentColourCase::Doc::PartWithMaterial, nullptr, {0, 255, 0, 255}},
        ComponentColourCase{"OwnValuesFailThenPart", true, ComponentColourCase::Doc::PartWithMaterial,
                            "IHostComponent::GetMaterialValues", {0, 255, 0, 255}},
        ComponentColourCase{"PartWithoutValues", false, ComponentColourCase::Doc::PartWithout, nullptr, {255, 255, 255, 0}},
        ComponentColourCase{"PartValuesFail", false, ComponentColourCase::Doc::PartWithMaterial,
                            "IHostPartDoc::GetMaterialValues", {255, 255, 255, 0}},
        ComponentColourCase{"NoReferencedDocument", false, ComponentColourCase::Doc::PartWithMaterial,
                            "IHostComponent::GetModelDoc", {255, 255, 255, 0}}),
    [](const ::testing::TestParamInfo<ComponentColourCase>& info) { return std::string(info.param.what); });

TEST_F(AssemblyMeshes, HostFailuresEndOnlyTheirOwnStep)
{
    struct Case {
        const char* failing;
        hostsim::Failure failure;
        // The expected mesh count; the call's result must be TRUE exactly when this is positive.
        int meshes;
    };
    // root(Asm, no bodies) -> [A -> [B], C]
    auto make = [] {
        return AssemblyModel(MakeComponent(
            L"Asm", nullptr, std::nullopt,
            {MakeComponent(L"A-1", UnitPart(2L, {TriangleBody(L"A")}), Translation(0, 0, 0),
                           {MakeComponent(L"B-1", UnitPart(2L, {TriangleBody(L"B")}))}),
             MakeComponent(L"C-1", UnitPart(2L, {TriangleBody(L"C")}))}));
    };
    // Failing the configuration, root or every body enumeration leaves nothing. A failed child
    // count or child fetch loses only B, below A, so A and C remain. Failed transforms or
    // component preparation lose no meshes.
    for (const Case& c : {Case{"IHostModelDoc::GetActiveConfiguration", {}, 0},
                          Case{"IHostConfiguration::GetRootComponent", {}, 0},
                          Case{"IHostComponent::GetChildCount", {E_FAIL, 1, 1}, 2},  // A's children
                          Case{"IHostComponent::GetChildren", {E_FAIL, 1, 1}, 2},
                          Case{"IHostComponent::EnumBodies", {E_FAIL, 0, -1}, 0},
                          Case{"IHostComponent::GetTransform", {}, 3},
                          Case{"IHostAssemblyDoc::PrepareComponents", {}, 3}}) {
        SCOPED_TRACE(c.failing);
        hostsim::FailureScope scope;
        hostsim::InjectFailure(c.failing, c.failure);
        ON_ClassArray<ON_Mesh> meshes;
        const BOOL result = Extract(make(), meshes, nullptr);
        EXPECT_EQ(c.meshes > 0 ? TRUE : FALSE, result);
        EXPECT_EQ(c.meshes, meshes.Count());
        // Closing the documents between cases makes each make() open into a clean host.
        hostsim::CloseAllDocuments(app);
    }
}

// With no bodies anywhere, GetAssemblyMeshes still returns TRUE, unlike the active-document path.
// It also empties `names`, so the stale "old" entry is gone.
TEST_F(AssemblyMeshes, AssemblyMeshesIsAlwaysTrueAndPreparesComponentsFirst)
{
    CComPtr<IHostModelDoc> doc = Open(AssemblyModel(MakeComponent(L"Asm", nullptr)));
    CComQIPtr<IHostAssemblyDoc> assembly(doc.p);
    ASSERT_TRUE(assembly);
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    names.Add(L"old");
    hostsim::ClearCallLog();
    EXPECT_TRUE(Released([&] { return TVRSWON::GetAssemblyMeshes(doc, assembly, meshes, &names); }));
    EXPECT_EQ(0, meshes.Count());
    EXPECT_EQ(0, names.GetSize());
    const auto& log = hostsim::CallLog();
    ASSERT_GE(log.size(), 2u);
    // A find result of 0 checks that the logged call starts with this text. PrepareComponents must
    // be the first call, made before the configuration is looked up.
    EXPECT_EQ(0u, log[0].find("IHostAssemblyDoc::PrepareComponents(0"));
    EXPECT_EQ(0u, log[1].find("IHostModelDoc::GetActiveConfiguration("));
}

// The return value is the root's child count, 3, not the number of meshes.
TEST_F(AssemblyMeshes, TreeReturnsTheChildCount)
{
    CComPtr<IHostModelDoc> doc = Open(AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt,
        {MakeComponent(L"A-1", UnitPart(2L, {TriangleBody(L"A")})), MakeComponent(L"B-1", nullptr),
         MakeComponent(L"C-1", nullptr)})));
    CComPtr<IHostComponent> root = Root(doc);
    ON_ClassArray<ON_Mesh> meshes;
    EXPECT_EQ(3, Released([&] { return TVRSWON::GetComponentTreeMeshes(root, meshes, nullptr); }));
    EXPECT_EQ(1, meshes.Count());

    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostComponent::GetChildren");
    // With GetChildren failing, the count of 3 is still returned because it was read first; with
    // GetChildCount failing, the result is 0.
    EXPECT_EQ(3, Released([&] { return TVRSWON::GetComponentTreeMeshes(root, meshes, nullptr); }));
    hostsim::InjectFailure("IHostComponent::GetChildCount");
    EXPECT_EQ(0, Released([&] { return TVRSWON::GetComponentTreeMeshes(root, meshes, nullptr); }));
}

TEST_F(AssemblyMeshes, ComponentMeshesAppendWithoutColour)
{
    CComPtr<IHostModelDoc> doc = Open(AssemblyModel(MakeComponent(
        L"Asm", nullptr, std::nullopt, {MakeComponent(L"A-1", UnitPart(2L, {TriangleBody(L"A"), TriangleBody(L"S", 0, 1)}))})));
    CComPtr<IHostComponent> root = Root(doc);
    CComPtr<IHostComponent> child;
    {
        IHostComponent* raw = nullptr;
        ASSERT_EQ(S_OK, root->GetChildren(1, &raw));
        // Attach takes over the reference that GetChildren handed out, without adding another.
        child.Attach(raw);
    }
    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    names.Add(L"old");
    // Meshes and names are appended, so "old" stays at index 0. This path adds no colour entries.
    ASSERT_TRUE(Released([&] { return TVRSWON::GetComponentMeshes(child, meshes, &names); }));
    ASSERT_EQ(2, meshes.Count());
    EXPECT_EQ(0, meshes[0].m_C.Count());
    ASSERT_EQ(3, names.GetSize());
    EXPECT_EQ(CString(L"A-1-A"), names[1]);
    EXPECT_EQ(CString(L"A-1-S"), names[2]);

    // The root references no part, so it has no bodies and the call fails with the component text.
    EXPECT_FALSE(Released([&] { return TVRSWON::GetComponentMeshes(root, meshes, &names); }));
    EXPECT_EQ(CString(L"Unable to get component bodies"), TVRSWON::GetLastErrorText());
}

namespace
{
// A component whose bodies come from another component but whose document is the one given:
// the simulator serves bodies only for components that reference a part.
class BorrowedBodiesComponent : public FakeObject<IHostComponent>
{
public:
    // Raw pointers that are not counted: the test keeps both objects alive for the whole call.
    IHostComponent* bodiesFrom = nullptr;
    IHostModelDoc* doc = nullptr;

    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override
    {
        *name = SysAllocString(L"Sub-1");
        return S_OK;
    }
    // A reference is added because the caller releases what it is given; comp.refs and the host
    // total check that balance.
    HRESULT STDMETHODCALLTYPE GetModelDoc(IHostModelDoc** out) override
    {
        *out = doc;
        doc->AddRef();
        return S_OK;
    }
    // Placement fails, so no transform is applied to the borrowed mesh.
    HRESULT STDMETHODCALLTYPE GetTransform(double*) override { return E_FAIL; }
    // The component's own colour fails, which forces the fallback to its document.
    HRESULT STDMETHODCALLTYPE GetMaterialValues(double*) override { return E_FAIL; }
    // No children, so GetComponentTreeMeshes returns 0.
    HRESULT STDMETHODCALLTYPE GetChildCount(LONG* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChildren(LONG, IHostComponent**) override { return E_FAIL; }
    // Forwards to the real part component, since the simulator serves bodies only for components
    // that reference a part.
    HRESULT STDMETHODCALLTYPE EnumBodies(LONG kind, IHostBodyEnum** bodies) override
    {
        return bodiesFrom->EnumBodies(kind, bodies);
    }
};
}

TEST_F(AssemblyMeshes, ComponentWhoseDocumentIsAnAssemblyIsWhite)
{
    // The sub-assembly document carries material values, but only a part's values are a fallback.
    auto part = UnitPart(0L, {TriangleBody(L"B")});
    part->material = Material(0, 1, 0, 0);
    // The sub-assembly is opened with a blue material and a millimetre unit, to show that neither
    // of an assembly document's values is taken as a part's.
    auto subModel = AssemblyModel(MakeComponent(L"Inner", nullptr));
    subModel->material = Material(0, 0, 1, 0);
    subModel->lengthUnit = 0L;
    CComPtr<IHostModelDoc> sub = Open(subModel);
    CComPtr<IHostModelDoc> top =
        Open(AssemblyModel(MakeComponent(L"Asm", nullptr, std::nullopt, {MakeComponent(L"P-1", part)})));
    CComPtr<IHostComponent> root = Root(top);
    CComPtr<IHostComponent> partComponent;
    {
        IHostComponent* raw = nullptr;
        ASSERT_EQ(S_OK, root->GetChildren(1, &raw));
        partComponent.Attach(raw);
    }
    BorrowedBodiesComponent comp;
    comp.bodiesFrom = partComponent;
    comp.doc = sub;

    ON_ClassArray<ON_Mesh> meshes;
    CStringArray names;
    // The meshes come from the part's bodies, but the colour falls back to the assembly document,
    // and that yields white with alpha 0.
    EXPECT_EQ(0, Released([&] { return TVRSWON::GetComponentTreeMeshes(&comp, meshes, &names); }));
    ASSERT_EQ(1, meshes.Count());
    ASSERT_EQ(1, meshes[0].m_C.Count());
    EXPECT_EQ((std::array<int, 4>{255, 255, 255, 0}), Rgba(meshes[0].m_C[0]));
    EXPECT_EQ(CString(L"Sub-1"), names[0]);
    // A count of 1 means every reference to this hand-made component that the code under test took
    // was given back.
    EXPECT_EQ(1, comp.refs);
    // No placement from the host: the mesh stays where it was.
    EXPECT_EQ(0.0f, FirstX(meshes[0]));
}
