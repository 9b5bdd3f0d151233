// A copy saved through the bridge's utility and opened again in the host: its meshes, as the
// export extracts them, are those of the document that was saved, built bodies included, and
// its sketches are the saved document's, the one the bridge's builders made included.
#include <windows.h>

#include <array>
#include <vector>

#include "TVRSWUtils.h"
#include "builder_test_support.h"
#include "scratch_folder.h"

using namespace bridge_test;

namespace
{
// Each mesh's triangles in face order, corners as the mesh gives them.
std::vector<std::vector<Triangle3>> Extracted(IHostApp* app)
{
    ON_ClassArray<ON_Mesh> meshes;
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the bridge's error text is printed if extraction fails.
    EXPECT_TRUE(TVRSWON::GetActiveDocumentMeshes(app, meshes, nullptr)) << Narrow(TVRSWON::GetLastErrorText());
    std::vector<std::vector<Triangle3>> out;
    for (int m = 0; m < meshes.Count(); ++m)
        out.push_back(TrianglesOf(meshes[m]));
    return out;
}

// A quadratic patch over 0 .. 10 in x and y, arched in x: curved, so that its tessellation
// follows the meshing quality.
ON_NurbsSurface ArchedPatch()
{
    // Three dimensions, non-rational, order 3 with 3 control points in u and order 2 with 2 in v.
    // KnotCount is order + count - 2, so the loop sets u knots {0,0,1,1} and v knots {0,1}.
    ON_NurbsSurface srf(3, false, 3, 2, 3, 2);
    for (int dir = 0; dir < 2; ++dir)
        for (int k = 0; k < srf.KnotCount(dir); ++k)
            srf.SetKnot(dir, k, k < srf.Order(dir) - 1 ? 0.0 : 1.0);
    // The control points lie at x 0, 5, 10 with heights 4, 9, 4, and at y 0 and 10.
    const double heights[3] = {4, 9, 4};
    for (int u = 0; u < 3; ++u)
        for (int v = 0; v < 2; ++v)
            srf.SetCV(u, v, ON_3dPoint(5.0 * u, 10.0 * v, heights[u]));
    return srf;
}

hostsim::Body Sphere(const wchar_t* name)
{
    hostsim::Body body;
    body.name = name;
    hostsim::Primitive sphere;
    sphere.shape = hostsim::Primitive::Shape::Sphere;
    // Placed at x = 20, away from the plate and the built bodies.
    sphere.origin[0] = 20;
    sphere.size[0] = 3;
    body.primitive = sphere;
    return body;
}

class SavedCopy : public HostTest, public ::testing::WithParamInterface<long>
{
};
}

TEST_P(SavedCopy, OpensToTheSameMeshesAndSketches)
{
    const long quality = GetParam();
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Plate"), Sphere(L"Ball")}));
    CComQIPtr<IHostPartDoc> part(doc);
    ASSERT_TRUE(part);

    ON_3dPointArray through;
    through.Append(ON_3dPoint(0, 0, 0));
    through.Append(ON_3dPoint(1, 2, 0));
    through.Append(ON_3dPoint(3, 3, 1.5));
    ASSERT_EQ(1, TVRSWON::AddSketchLine(doc, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0.1)), 0.001));
    // The test expects 0 from this call, unlike the other three sketch builders.
    ASSERT_EQ(0, TVRSWON::AddSketchPoint(doc, ON_3dPoint(7, 8, 9), 0.001));
    ASSERT_EQ(1, TVRSWON::AddSketchSpline(doc, through, 0.001));
    ASSERT_EQ(1, TVRSWON::AddSketchLine(doc, ON_Line(ON_3dPoint(2, 0, 0), ON_3dPoint(2, 5, 0)), 0.001));
    ASSERT_EQ(1, TVRSWON::BuildSolidFromMesh(part, BoxMesh(true, 0, 0, 0, 4, 3, 2), 1.0, 0))
        << Narrow(TVRSWON::GetLastErrorText());
    ASSERT_EQ(1, TVRSWON::BuildBodyFromSurface(part, ArchedPatch(), 1.0, 1, 1.0)) << Narrow(TVRSWON::GetLastErrorText());
    // The quality is set after all bodies are built and before extraction, so both documents'
    // meshes are taken at the same quality.
    ASSERT_EQ(S_OK, doc->SetMeshingQuality(quality));
    const std::vector<std::vector<Triangle3>> original = Extracted(app);
    // Four meshes are expected: the plate, the ball, the solid built from the box mesh and the
    // body built from the patch.
    ASSERT_EQ(4u, original.size());

    ScratchFolder folder;
    const std::wstring path = folder.Path(L"copy.json");
    ASSERT_EQ(TRUE, TVRSWUtils::SaveActiveModelCopy(app, CString(path.c_str())))
        << Narrow(TVRSWUtils::GetLastErrorText()) << ": " << hostsim::LastSaveError();
    CComPtr<IHostModelDoc> copy;
    ASSERT_EQ(S_OK, app->LoadFileAsDocument(CComBSTR(path.c_str()), CComBSTR(L""), &copy)) << hostsim::LastLoadError();

    // The copy is loaded last and so is the document this extraction reads.
    const std::vector<std::vector<Triangle3>> reopened = Extracted(app);
    ASSERT_EQ(original.size(), reopened.size());
    for (size_t m = 0; m < original.size(); ++m)
        EXPECT_EQ(original[m], reopened[m]) << "mesh " << m;

    const auto wantSketches = hostsim::Sketches(doc), gotSketches = hostsim::Sketches(copy);
    ASSERT_EQ(1u, wantSketches.size());
    ASSERT_EQ(1u, gotSketches.size());
    const auto want = hostsim::SketchEntitiesOf(wantSketches[0]), got = hostsim::SketchEntitiesOf(gotSketches[0]);
    // The sketch holds four entities: two lines, the point and the spline.
    ASSERT_EQ(4u, got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].type, got[i].type) << "entity " << i + 1;
        EXPECT_EQ(want[i].coordinates, got[i].coordinates) << "entity " << i + 1;
    }
}

// Runs at the two quality values 0 and 100, naming the tests Quality0 and Quality100.
INSTANTIATE_TEST_SUITE_P(Qualities, SavedCopy, ::testing::Values(0L, 100L),
                         [](const ::testing::TestParamInfo<long>& info) {
                             return "Quality" + std::to_string(info.param);
                         });
