// Tessellation of one host body into one mesh, and the one-triangle test.
#include <cfloat>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>

#include "bridge_test_support.h"

using namespace bridge_test;

namespace
{
// Follows the face's vertex index for `corner` to the stored single-precision point, so the Corner
// shows the merged vertex the face really uses; corner 3 of a triangle face repeats corner 2.
Corner CornerOf(const ON_Mesh& mesh, int face, int corner)
{
    const ON_3fPoint& p = mesh.m_V[mesh.m_F[face].vi[corner]];
    return {p.x, p.y, p.z};
}

// A caller's mesh that already holds one triangle and one colour.
ON_Mesh UsedMesh()
{
    // AddTriangleToMesh gives 3 vertices and 1 face, and one colour is added per vertex; the
    // failure tests check that none of this changes.
    ON_Mesh mesh;
    TVRSWON::AddTriangleToMesh(mesh, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 5, 5), ON_3dPoint(5, 6, 5));
    mesh.m_C.Append(ON_Color(1, 2, 3));
    mesh.m_C.Append(ON_Color(1, 2, 3));
    mesh.m_C.Append(ON_Color(1, 2, 3));
    return mesh;
}

// The counts are asserted before any corner is read, so CornerOf never indexes a face or vertex
// that is not there.
void ExpectUsedMeshUnchanged(const ON_Mesh& mesh)
{
    ASSERT_EQ(3, mesh.m_V.Count());
    ASSERT_EQ(1, mesh.m_F.Count());
    EXPECT_EQ(3, mesh.m_C.Count());
    EXPECT_EQ((Corner{5, 5, 5}), CornerOf(mesh, 0, 0));
    EXPECT_EQ((Corner{6, 5, 5}), CornerOf(mesh, 0, 1));
    EXPECT_EQ((Corner{5, 6, 5}), CornerOf(mesh, 0, 2));
}

class MeshFromBody : public HostTest
{
protected:
    // Meshes the first body of a part made of `bodies`; returns GetMeshFromBody's result.
    int Mesh(std::vector<hostsim::Body> bodies, ON_Mesh& mesh)
    {
        CComPtr<IHostModelDoc> doc = Open(PartModel(std::move(bodies)));
        CComPtr<IHostBody> body = FirstBody(doc);
        // The document opened here stays referenced until the call returns, and GetMeshFromBody's
        // int result is passed on unchanged.
        return Released([&] { return TVRSWON::GetMeshFromBody(body, mesh); });
    }
};
}

// The parameter is the HRESULT that the injected IHostBody::GetStartFace failure returns.
class MeshFromBodyStartFace : public MeshFromBody, public ::testing::WithParamInterface<HRESULT>
{
};

TEST_P(MeshFromBodyStartFace, NoStartFaceFailsAndLeavesCallersMesh)
{
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"A")}));
    CComPtr<IHostBody> body = FirstBody(doc);
    // The scope limits the injected failure to this test. The error text is set beforehand so the
    // exact-match check below shows it was overwritten.
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostBody::GetStartFace", {GetParam()});
    TVRSWON::SetLastErrorText(L"earlier");

    ON_Mesh mesh = UsedMesh();
    // A result of 0 is failure; the caller's triangle and colours must still be there afterwards.
    EXPECT_EQ(0, Released([&] { return TVRSWON::GetMeshFromBody(body, mesh); }));
    EXPECT_EQ(CString(L"Unable to get first face of body"), TVRSWON::GetLastErrorText());
    ExpectUsedMeshUnchanged(mesh);
}

// An error result, and a success that gives no face.
INSTANTIATE_TEST_SUITE_P(Results, MeshFromBodyStartFace, ::testing::Values(E_FAIL, S_OK, S_FALSE));

// The two host triangles have six corners but only four distinct points, (0,0,0) and (1,1,0) each
// appearing twice, so equal corners merge into 4 vertices.
TEST_F(MeshFromBody, TwoTrianglesSharingAnEdgeGiveFourVerticesInHostOrder)
{
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"Quad", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
                                                     {{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}}})})},
                      mesh));
    EXPECT_EQ(4, mesh.m_V.Count());
    ASSERT_EQ(2, mesh.m_F.Count());
    // Corners keep the host's order (and so the orientation); faces are triangles.
    EXPECT_EQ((Corner{0, 0, 0}), CornerOf(mesh, 0, 0));
    EXPECT_EQ((Corner{1, 0, 0}), CornerOf(mesh, 0, 1));
    EXPECT_EQ((Corner{1, 1, 0}), CornerOf(mesh, 0, 2));
    EXPECT_EQ((Corner{0, 0, 0}), CornerOf(mesh, 1, 0));
    EXPECT_EQ((Corner{1, 1, 0}), CornerOf(mesh, 1, 1));
    EXPECT_EQ((Corner{0, 1, 0}), CornerOf(mesh, 1, 2));
    // Each triangle is stored as a face whose fourth index repeats the third.
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(mesh.m_F[f].vi[2], mesh.m_F[f].vi[3]);
    // Only points and faces are produced: no normals, texture coordinates or colours.
    EXPECT_EQ(0, mesh.m_N.Count());
    EXPECT_EQ(0, mesh.m_T.Count());
    EXPECT_EQ(0, mesh.m_C.Count());
}

// Merging also crosses faces: (1,0,0) and (0,1,0) appear in both faces, so 3 + 3 - 2 = 4 vertices,
// and face 0's second and third corners are face 1's first and second.
TEST_F(MeshFromBody, FacesMeetingAlongAnEdgeShareTheirCorners)
{
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"Fold", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}),
                                          MakeFace({{{{1, 0, 0}, {0, 1, 0}, {1, 1, 1}}}})})},
                      mesh));
    EXPECT_EQ(4, mesh.m_V.Count());
    ASSERT_EQ(2, mesh.m_F.Count());
    EXPECT_EQ(mesh.m_F[0].vi[1], mesh.m_F[1].vi[0]);
    EXPECT_EQ(mesh.m_F[0].vi[2], mesh.m_F[1].vi[1]);
}

TEST_F(MeshFromBody, VerticesAreTheHostsNumbersExactly)
{
    // The values differ widely in magnitude and are compared with ==, so any change to a
    // coordinate on its way into the mesh would show.
    const float x = 0.1f, y = 1e-7f, z = -123456.78f;
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"A", {MakeFace({{{{x, y, z}, {x + 1, y, z}, {x, y, z + 1}}}})})}, mesh));
    ASSERT_EQ(1, mesh.m_F.Count());
    EXPECT_EQ((Corner{x, y, z}), CornerOf(mesh, 0, 0));
    EXPECT_EQ((Corner{x + 1, y, z}), CornerOf(mesh, 0, 1));
    EXPECT_EQ((Corner{x, y, z + 1}), CornerOf(mesh, 0, 2));
}

// The middle triangle's first and third corners are equal, so it is dropped. The other two share
// no point, which gives 2 faces and 6 vertices, the second face starting at (5,0,0).
TEST_F(MeshFromBody, TriangleWithTwoEqualCornersIsDroppedOthersStay)
{
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"A", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                                  {{{2, 2, 2}, {3, 3, 3}, {2, 2, 2}}},
                                                  {{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}}})})},
                      mesh));
    ASSERT_EQ(2, mesh.m_F.Count());
    EXPECT_EQ(6, mesh.m_V.Count());
    EXPECT_EQ((Corner{0, 0, 0}), CornerOf(mesh, 0, 0));
    EXPECT_EQ((Corner{5, 0, 0}), CornerOf(mesh, 1, 0));
}

TEST_F(MeshFromBody, TriangleWithCornersThatAreNotFiniteIsDroppedOthersStay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ON_Mesh mesh;
    // The NaN corners carry the same bits: were the triangle kept, merging them would leave a
    // face with two equal corners and invalidate the whole body.
    ASSERT_EQ(1, Mesh({MakeBody(L"A", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                                  {{{nan, 0, 0}, {2, 0, 0}, {nan, 0, 0}}},
                                                  {{{3, 0, 0}, {3, -inf, 0}, {4, 1, 0}}},
                                                  {{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}}})})},
                      mesh));
    // The NaN triangle and the one with a -inf corner are both dropped, so only the first and last
    // triangles remain, 3 vertices each.
    ASSERT_EQ(2, mesh.m_F.Count());
    EXPECT_EQ(6, mesh.m_V.Count());
    EXPECT_EQ((Corner{0, 0, 0}), CornerOf(mesh, 0, 0));
    EXPECT_EQ((Corner{5, 0, 0}), CornerOf(mesh, 1, 0));
}

TEST_F(MeshFromBody, EmptyFaceAndFailingReadsAreSkippedLaterFacesCount)
{
    // The first face is empty, the second cannot be read and the third cannot be counted, so only
    // the fourth face's triangle at z = 4 reaches the mesh, and the call still succeeds.
    hostsim::FailureScope scope;
    // The second face's triangles cannot be read, the third face's count cannot be had.
    hostsim::InjectFailure("IHostFace::ReadTessellationTriangles", {E_FAIL, 1, 1});
    hostsim::InjectFailure("IHostFace::CountTessellationTriangles", {E_FAIL, 2, 1});
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"A", {MakeFace({}),  // reports 0 triangles
                                       MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}),
                                       MakeFace({{{{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}}}),
                                       MakeFace({{{{0, 0, 4}, {1, 0, 4}, {0, 1, 4}}}})})},
                      mesh));
    ASSERT_EQ(1, mesh.m_F.Count());
    EXPECT_EQ((Corner{0, 0, 4}), CornerOf(mesh, 0, 0));
}

TEST_F(MeshFromBody, FollowingFaceErrorOrNoFaceEndsTheWalk)
{
    // An error and a success that gives no face both end the walk after the first face, so the
    // second face at z = 1 is never meshed.
    for (HRESULT result : {E_FAIL, S_OK}) {
        SCOPED_TRACE(result);
        hostsim::FailureScope scope;
        hostsim::InjectFailure("IHostFace::GetFollowingFace", {result, 0, 1});
        ON_Mesh mesh;
        ASSERT_EQ(1, Mesh({MakeBody(L"A", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}),
                                           MakeFace({{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}})})},
                          mesh));
        ASSERT_EQ(1, mesh.m_F.Count());
        EXPECT_EQ((Corner{0, 0, 0}), CornerOf(mesh, 0, 0));
        // Each pass closes its document so that the next pass's Mesh opens a fresh one; the
        // failure scope also ends with each pass.
        hostsim::CloseAllDocuments(app);
    }
}

// Bodies none of whose faces yields an accepted triangle.
struct InvalidCase {
    // Used as the test name suffix through PrintTo and the name generator.
    const char* what;
    std::vector<hostsim::Face> faces;
    // When not null, the host operation that fails for the whole test; null means the faces alone
    // make the body invalid.
    const char* failingOperation;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const InvalidCase& c, std::ostream* os)
{
    *os << c.what;
}


class MeshFromBodyInvalid : public MeshFromBody, public ::testing::WithParamInterface<InvalidCase>
{
};

// Whatever the reason no triangle is accepted, the result is 0, the error text is the same, and
// the caller's mesh keeps its triangle and colours.
TEST_P(MeshFromBodyInvalid, NoAcceptedTriangleFailsAndLeavesCallersMesh)
{
    hostsim::FailureScope scope;
    if (GetParam().failingOperation)
        hostsim::InjectFailure(GetParam().failingOperation);
    ON_Mesh mesh = UsedMesh();
    EXPECT_EQ(0, Mesh({MakeBody(L"A", GetParam().faces)}, mesh));
    EXPECT_EQ(CString(L"[TVRSWON::GetMeshFromBody] Invalid mesh"), TVRSWON::GetLastErrorText());
    ExpectUsedMeshUnchanged(mesh);
}

// Cases: only degenerate triangles, only faces reporting zero triangles, every read failing, every
// count failing. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MeshFromBodyInvalid,
    ::testing::Values(
        InvalidCase{"OnlyDegenerate", {MakeFace({{{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}}, {{{1, 1, 1}, {2, 2, 2}, {2, 2, 2}}}})},
                    nullptr},
        InvalidCase{"OnlyEmptyFaces", {MakeFace({}), MakeFace({})}, nullptr},
        InvalidCase{"AllReadsFail", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}})}, "IHostFace::ReadTessellationTriangles"},
        InvalidCase{"AllCountsFail", {MakeFace({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}})},
                    "IHostFace::CountTessellationTriangles"}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.what); });

// A success replaces everything: the old triangle and all three colours are gone, and the only
// face starts at the (10,0,0) corner of the new body.
TEST_F(MeshFromBody, SuccessReplacesTheWholeCallersMeshColoursIncluded)
{
    ON_Mesh mesh = UsedMesh();
    ASSERT_EQ(1, Mesh({TriangleBody(L"A", 10.0f)}, mesh));
    EXPECT_EQ(3, mesh.m_V.Count());
    ASSERT_EQ(1, mesh.m_F.Count());
    EXPECT_EQ(0, mesh.m_C.Count());
    EXPECT_EQ((Corner{10, 0, 0}), CornerOf(mesh, 0, 0));
}

// A later success does not clear the last error text, so only the return value tells success from
// failure.
TEST_F(MeshFromBody, SuccessAfterFailureKeepsTheFailureText)
{
    ON_Mesh mesh;
    ASSERT_EQ(0, Mesh({DegenerateBody(L"Bad")}, mesh));
    // The first document is closed so that the second Mesh call opens and meshes only the good
    // body.
    hostsim::CloseAllDocuments(app);
    ASSERT_EQ(1, Mesh({TriangleBody(L"Good")}, mesh));
    EXPECT_EQ(CString(L"[TVRSWON::GetMeshFromBody] Invalid mesh"), TVRSWON::GetLastErrorText());
}

// Uses FakeFace and FakeBody directly instead of the host simulation, so read calls and reference
// counts can be counted.
TEST(MeshFromBodyCounts, NegativeOrOversizedCountSkipsTheFaceWithoutReading)
{
    // Counts the host should never report: no buffer may be sized from them.
    for (long count : {-1L, LONG_MIN, INT_MAX / 9 + 1L, LONG_MAX}) {
        SCOPED_TRACE(count);
        FakeFace good;
        good.count = 1;
        good.triangles = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        FakeFace bad;
        bad.count = count;
        bad.following = &good;
        FakeBody body;
        body.start = &bad;

        ON_Mesh mesh;
        EXPECT_EQ(1, TVRSWON::GetMeshFromBody(&body, mesh));
        // The bad face is never read, while the walk still goes on to the good face and reads it
        // once.
        EXPECT_EQ(0, bad.reads);
        EXPECT_EQ(1, good.reads);
        EXPECT_EQ(1, mesh.m_F.Count());
        // Each fake ends with a reference count of 1, so the walk leaves no extra reference on the
        // body or on either face.
        EXPECT_EQ(1, bad.refs);
        EXPECT_EQ(1, good.refs);
        EXPECT_EQ(1, body.refs);
    }
}

// A null body gives the same result and the same text as a body whose start face cannot be had.
TEST(MeshFromBodyNoBody, NullBodyFailsLikeAMissingStartFace)
{
    ON_Mesh mesh;
    EXPECT_EQ(0, TVRSWON::GetMeshFromBody(nullptr, mesh));
    EXPECT_EQ(CString(L"Unable to get first face of body"), TVRSWON::GetLastErrorText());
}

// The one-triangle test: three distinct corners in single precision pass.
struct TriangleCase {
    const char* what;
    ON_3dPoint a, b, c;
    // The result AddTriangleToMesh is expected to return for these corners.
    bool accepted;
};
void PrintTo(const TriangleCase& c, std::ostream* os)
{
    *os << c.what;
}


class AddTriangle : public ::testing::TestWithParam<TriangleCase>
{
};

TEST_P(AddTriangle, AppendsOnlyThreeDistinctCorners)
{
    const TriangleCase& t = GetParam();
    ON_Mesh mesh = UsedMesh();
    mesh.m_C.Destroy();
    EXPECT_EQ(t.accepted ? TRUE : FALSE, TVRSWON::AddTriangleToMesh(mesh, t.a, t.b, t.c));
    // A rejected triangle leaves the mesh as UsedMesh made it: 3 vertices and 1 face.
    if (!t.accepted) {
        EXPECT_EQ(3, mesh.m_V.Count());
        EXPECT_EQ(1, mesh.m_F.Count());
        return;
    }
    // Three new vertices at the end, one new face offset by the previous vertex count.
    ASSERT_EQ(6, mesh.m_V.Count());
    ASSERT_EQ(2, mesh.m_F.Count());
    // With 3 vertices already present, the new indices are 3, 4 and 5, and the last one repeats in
    // vi[3].
    EXPECT_EQ(3, mesh.m_F[1].vi[0]);
    EXPECT_EQ(4, mesh.m_F[1].vi[1]);
    EXPECT_EQ(5, mesh.m_F[1].vi[2]);
    EXPECT_EQ(5, mesh.m_F[1].vi[3]);
    // The stored corners are the double inputs narrowed to float.
    EXPECT_EQ((Corner{float(t.a.x), float(t.a.y), float(t.a.z)}), CornerOf(mesh, 1, 0));
    EXPECT_EQ((Corner{float(t.c.x), float(t.c.y), float(t.c.z)}), CornerOf(mesh, 1, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Corners, AddTriangle,
    ::testing::Values(
        TriangleCase{"Distinct", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        TriangleCase{"CollinearDistinct", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true},
        TriangleCase{"FirstEqualsSecond", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}, false},
        TriangleCase{"SecondEqualsThird", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, false},
        TriangleCase{"FirstEqualsThird", {1, 2, 3}, {0, 0, 0}, {1, 2, 3}, false},
        TriangleCase{"AllEqual", {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, false},
        // Distinct in double, equal once stored in single precision.
        TriangleCase{"EqualInSinglePrecision", {1, 0, 0}, {1 + 1e-12, 0, 0}, {0, 1, 0}, false}),
    [](const ::testing::TestParamInfo<TriangleCase>& info) { return std::string(info.param.what); });

TEST(AddTriangleEmpty, FirstTriangleOfAnEmptyMeshHasIndicesZeroToTwo)
{
    ON_Mesh mesh;
    // In an empty mesh the first triangle's indices start at 0.
    ASSERT_TRUE(TVRSWON::AddTriangleToMesh(mesh, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)));
    ASSERT_EQ(1, mesh.m_F.Count());
    EXPECT_EQ(3, mesh.m_V.Count());
    EXPECT_EQ(0, mesh.m_F[0].vi[0]);
    EXPECT_EQ(1, mesh.m_F[0].vi[1]);
    EXPECT_EQ(2, mesh.m_F[0].vi[2]);
    EXPECT_EQ(0, mesh.m_N.Count());
    EXPECT_EQ(0, mesh.m_T.Count());
}

// Faces of many triangles are appended in parts on several threads; the mesh must be the one
// that appending every triangle in turn gives, whichever triangles are dropped and wherever
// the parts begin.
namespace
{
// A face of `count` triangles on a strip of unit squares (neighbours share corners), raised to
// height z; triangles for which `drop` holds get two equal corners (or a NaN corner when
// `nan` is set) and must be left out.
hostsim::Face StripFace(int count, float z, const std::function<bool(int)>& drop, bool nan = false)
{
    hostsim::Face face;
    // The size is computed in size_t so that count * 9 cannot overflow int.
    face.triangles.reserve(static_cast<size_t>(count) * 9);
    for (int t = 0; t < count; ++t) {
        // Two triangles per unit square: t / 2 is the square's x. Even t gives the lower triangle
        // and odd t the upper one, for example t = 3 gives (1,0), (2,1), (1,1).
        const float x = static_cast<float>(t / 2);
        float c[9] = {x, 0, z, x + 1, 0, z, x + 1, 1, z};
        if (t % 2 == 1) {
            const float upper[9] = {x, 0, z, x + 1, 1, z, x, 1, z};
            std::copy(upper, upper + 9, c);
        }
        // A NaN goes into c[4], the second corner's y. Otherwise the first corner is copied over
        // the second, which makes corners 0 and 1 equal.
        if (drop(t)) {
            if (nan)
                c[4] = std::numeric_limits<float>::quiet_NaN();
            else
                std::copy(c, c + 3, c + 3);
        }
        face.triangles.insert(face.triangles.end(), c, c + 9);
    }
    return face;
}

// What GetMeshFromBody gives, built the plain way: every triangle appended in turn.
ON_Mesh OneByOne(const std::vector<hostsim::Face>& faces)
{
    ON_Mesh mesh;
    for (const hostsim::Face& face : faces) {
        const std::vector<float>& n = face.triangles;
        for (size_t i = 0; i + 9 <= n.size(); i += 9)
            TVRSWON::AddTriangleToMesh(mesh, ON_3dPoint(n[i], n[i + 1], n[i + 2]), ON_3dPoint(n[i + 3], n[i + 4], n[i + 5]),
                                       ON_3dPoint(n[i + 6], n[i + 7], n[i + 8]));
    }
    // Merges vertices at equal points, ignoring normals and texture coordinates, which gives the
    // layout the parts test compares against byte for byte.
    mesh.CombineIdenticalVertices(true, true);
    return mesh;
}

// Triangles at and next to every place where 2 to 8 parts of `count` begin.
bool AtPartEdges(int t, int count)
{
    for (int parts = 2; parts <= 8; ++parts)
        for (int k = 1; k < parts; ++k) {
            // The product is taken in long long so that count * k cannot overflow. For count 70001
            // with 2 parts, edge = 35000, so triangles 34999 and 35000 count as being at an edge.
            const int edge = static_cast<int>(static_cast<long long>(count) * k / parts);
            if (t == edge || t == edge - 1)
                return true;
        }
    return false;
}

struct PartsCase {
    const char* name;
    // A factory, so each case builds its large faces only when its test runs.
    std::function<std::vector<hostsim::Face>()> faces;
};

class MeshFromBodyParts : public MeshFromBody, public ::testing::WithParamInterface<PartsCase>
{
};
}

TEST_P(MeshFromBodyParts, SameMeshAsAppendingEveryTriangleInTurn)
{
    const std::vector<hostsim::Face> faces = GetParam().faces();
    // The expected mesh comes from appending every triangle in turn and then merging equal
    // vertices.
    const ON_Mesh expected = OneByOne(faces);
    ON_Mesh mesh;
    ASSERT_EQ(1, Mesh({MakeBody(L"Strip", faces)}, mesh));
    ASSERT_EQ(expected.m_V.Count(), mesh.m_V.Count());
    ASSERT_EQ(expected.m_F.Count(), mesh.m_F.Count());
    // Compares the float vertices and the face indices bit for bit, order included; vertices that
    // are kept are finite, so memcmp matches ==.
    EXPECT_EQ(0, std::memcmp(expected.m_V.Array(), mesh.m_V.Array(), sizeof(ON_3fPoint) * mesh.m_V.Count()));
    EXPECT_EQ(0, std::memcmp(expected.m_F.Array(), mesh.m_F.Array(), sizeof(ON_MeshFace) * mesh.m_F.Count()));
    // The result also holds one double-precision vertex per float vertex, each equal to its float
    // vertex widened.
    ASSERT_EQ(mesh.m_V.Count(), mesh.m_dV.Count());
    for (int i = 0; i < mesh.m_V.Count(); ++i)
        ASSERT_EQ(ON_3dPoint(mesh.m_V[i]), mesh.m_dV[i]) << "vertex " << i;
}

// None of 2 to 8 divides 70001 (for example 7 × 10000 = 70000), so every part edge that
// AtPartEdges lists falls at an uneven position.
constexpr int ManyTriangles = 70001;

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshFromBodyParts,
    ::testing::Values(
        PartsCase{"NoneDropped", [] { return std::vector<hostsim::Face>{StripFace(ManyTriangles, 0, [](int) { return false; })}; }},
        PartsCase{"DroppedAtPartEdges",
                  [] {
                      return std::vector<hostsim::Face>{
                          StripFace(ManyTriangles, 0, [](int t) { return AtPartEdges(t, ManyTriangles); })};
                  }},
        PartsCase{"NotFiniteAtPartEdges",
                  [] {
                      return std::vector<hostsim::Face>{
                          StripFace(ManyTriangles, 0, [](int t) { return AtPartEdges(t, ManyTriangles); }, true)};
                  }},
        PartsCase{"FirstHalfDropped",
                  [] { return std::vector<hostsim::Face>{StripFace(ManyTriangles, 0, [](int t) { return t < ManyTriangles / 2; })}; }},
        PartsCase{"EveryThirdDropped",
                  [] { return std::vector<hostsim::Face>{StripFace(ManyTriangles, 0, [](int t) { return t % 3 == 0; })}; }},
        PartsCase{"SmallFaceThenLargeFaces",
                  [] {
                      // The three faces sit at heights 2, 0 and 1, so their corners never merge
                      // across faces.
                      return std::vector<hostsim::Face>{
                          StripFace(5, 2, [](int t) { return t == 1; }),
                          StripFace(ManyTriangles, 0, [](int t) { return t % 1000 == 7; }),
                          StripFace(ManyTriangles / 2, 1, [](int t) { return AtPartEdges(t, ManyTriangles / 2); })};
                  }}),
    [](const ::testing::TestParamInfo<PartsCase>& info) { return std::string(info.param.name); });
