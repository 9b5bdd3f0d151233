/*
 * Tests basic ON_Mesh behaviour: the capacity constructor, the append-or-overwrite rules of
 * SetVertex and SetTriangle, face index validity, IsValid over a table of meshes, copy semantics,
 * and how Append merges attribute arrays and offsets face indices. Each test builds meshes with
 * the MakeMesh and MakeFloatMesh helpers or by appending to the arrays directly, calls one method
 * and checks the arrays.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs.h"
#include "test_meshes.h"

namespace {

TEST(Mesh, CapacityConstructorSetsCapacitiesOnly) {
  // The arguments are face capacity 10 and vertex capacity 20; normals and texture coordinates are
  // reserved at the vertex capacity, while doubles and colours are not.
  const ON_Mesh m(10, 20, true, true);
  EXPECT_EQ(m.VertexCount(), 0);
  EXPECT_EQ(m.FaceCount(), 0);
  EXPECT_EQ(m.m_V.Capacity(), 20);
  EXPECT_EQ(m.m_F.Capacity(), 10);
  EXPECT_EQ(m.m_N.Capacity(), 20);
  EXPECT_EQ(m.m_T.Capacity(), 20);
  EXPECT_EQ(m.m_dV.Capacity(), 0);
  EXPECT_EQ(m.m_C.Capacity(), 0);

  const ON_Mesh bare(1, 3, false, false);
  EXPECT_EQ(bare.m_V.Capacity(), 3);
  EXPECT_EQ(bare.m_F.Capacity(), 1);
  EXPECT_EQ(bare.m_N.Capacity(), 0);
  EXPECT_EQ(bare.m_T.Capacity(), 0);
}

TEST(Mesh, SetVertexAppendsOverwritesOrRefuses) {
  ON_Mesh m(1, 3, false, false);
  // SetVertex accepts only an index from 0 to VertexCount(): equal to the count appends, below it
  // overwrites, and anything else is refused without change.
  EXPECT_FALSE(m.SetVertex(1, ON_3dPoint(1, 1, 1)));
  EXPECT_FALSE(m.SetVertex(-1, ON_3dPoint(1, 1, 1)));
  EXPECT_EQ(m.VertexCount(), 0);
  EXPECT_TRUE(m.SetVertex(0, ON_3dPoint(0.1, 0.2, 0.3)));
  EXPECT_TRUE(m.SetVertex(1, ON_3fPoint(4, 5, 6)));
  EXPECT_TRUE(m.SetVertex(0, ON_3dPoint(1, 2, 3)));
  ASSERT_EQ(m.VertexCount(), 2);
  EXPECT_EQ(m.m_V[0], ON_3fPoint(1, 2, 3));
  // Built from empty with SetVertex: the doubles follow.
  ASSERT_EQ(m.m_dV.Count(), 2);
  // Because the mesh was built from empty through SetVertex, the double array grows along with the
  // floats, even for the float overload.
  EXPECT_EQ(m.m_dV[1], ON_3dPoint(4, 5, 6));
  EXPECT_TRUE(m.HasSynchronizedDoubleAndSinglePrecisionVertices());

  // The stored float is the rounded double.
  ON_Mesh r;
  r.SetVertex(0, ON_3dPoint(0.1, 0, 0));
  // The double keeps 0.1 exactly, while the float holds the nearest float to it.
  EXPECT_EQ(r.m_V[0].x, 0.1f);
  EXPECT_EQ(r.m_dV[0].x, 0.1);

  // Vertices appended directly: later SetVertex calls do not create doubles.
  ON_Mesh f;
  f.m_V.Append(ON_3fPoint(0, 0, 0));
  // With a float vertex already present and no doubles, SetVertex keeps only floats.
  EXPECT_TRUE(f.SetVertex(1, ON_3dPoint(1, 0, 0)));
  EXPECT_EQ(f.m_dV.Count(), 0);
}

struct TriangleCase {
  const char* name;
  int vertices;    // vertices set before the call
  int faces;       // faces present before the call
  int face_index;
  int a, b, c;
  bool result;
  bool stored;
};

class SetTriangle : public ::testing::TestWithParam<TriangleCase> {};

// SetTriangle stores the face even when its vertex indices are bad and reports that in its result;
// it stores nothing only when face_index is negative or past FaceCount().
TEST_P(SetTriangle, StoresTheFaceThenReportsIndexValidity) {
  const TriangleCase& t = GetParam();
  ON_Mesh m;
  // Vertices are set in order from 0, so each call appends.
  for (int i = 0; i < t.vertices; ++i) m.SetVertex(i, ON_3dPoint(i, i * i, 0));
  for (int i = 0; i < t.faces; ++i) m.SetTriangle(i, 0, 1, 2);
  EXPECT_EQ(m.SetTriangle(t.face_index, t.a, t.b, t.c), t.result);
  if (t.stored) {
    // A face_index equal to the old face count appends, and a smaller one overwrites.
    ASSERT_EQ(m.FaceCount(), t.face_index >= t.faces ? t.faces + 1 : t.faces);
    const ON_MeshFace& f = m.m_F[t.face_index];
    EXPECT_EQ(f.vi[0], t.a);
    EXPECT_EQ(f.vi[1], t.b);
    EXPECT_EQ(f.vi[2], t.c);
    // A triangle is stored with its fourth index repeating the third.
    EXPECT_EQ(f.vi[3], t.c);
    EXPECT_TRUE(f.IsTriangle());
  } else {
    EXPECT_EQ(m.FaceCount(), t.faces);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetTriangle,
    ::testing::Values(TriangleCase{"valid", 3, 0, 0, 0, 1, 2, true, true},
                      TriangleCase{"vertices_not_set_yet", 0, 0, 0, 0, 1, 2, false, true},
                      TriangleCase{"repeated_index", 3, 0, 0, 0, 0, 1, false, true},
                      TriangleCase{"index_out_of_range", 3, 0, 0, 0, 1, 3, false, true},
                      TriangleCase{"negative_index", 3, 0, 0, -1, 1, 2, false, true},
                      TriangleCase{"overwrite", 3, 2, 1, 2, 1, 0, true, true},
                      TriangleCase{"face_index_past_end", 3, 1, 2, 0, 1, 2, false, false},
                      TriangleCase{"negative_face_index", 3, 1, -1, 0, 1, 2, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshFace, QuadIndexRule) {
  // A quad is invalid with an index not below the vertex count, or with a fourth index equal to
  // the first or second; only a repeat of the third marks a triangle.
  const ON_MeshFace good = {{0, 1, 2, 3}};
  const ON_MeshFace repeats_first = {{0, 1, 2, 0}};
  const ON_MeshFace repeats_second = {{0, 1, 2, 1}};
  EXPECT_TRUE(good.IsValid(4));
  EXPECT_FALSE(good.IsValid(3));
  EXPECT_FALSE(repeats_first.IsValid(4));
  EXPECT_FALSE(repeats_second.IsValid(4));
}

// ---------------------------------------------------------------------------------------------
// IsValid

struct ValidityCase {
  const char* name;
  // Lambdas without captures convert to this function pointer.
  ON_Mesh (*make)();
  bool valid;
};

ON_Mesh Triangle() { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

class MeshValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(MeshValidity, Checks) { EXPECT_EQ(GetParam().make().IsValid(), GetParam().valid); }

// Rows cover empty meshes, meshes without faces, coincident corners (invalid), collinear, NaN and
// infinite corners (valid), mismatched colour counts (valid), and doubles or normals that disagree
// with the vertices (invalid).
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshValidity,
    ::testing::Values(
        ValidityCase{"triangle", &Triangle, true},
        ValidityCase{"empty", [] { return ON_Mesh(); }, false},
        ValidityCase{"vertices_without_face",
                     [] { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}); }, false},
        ValidityCase{"two_vertices",
                     [] {
                       ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
                       m.SetTriangle(0, 0, 1, 1);
                       return m;
                     },
                     false},
        ValidityCase{"coincident_corners",
                     [] { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}); },
                     false},
        ValidityCase{"coincident_float_corners",
                     [] { return MakeFloatMesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}); },
                     false},
        ValidityCase{"collinear_corners",
                     [] { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}); },
                     true},
        ValidityCase{"nan_vertex",
                     [] {
                       return MakeMesh({{0, 0, 0}, {1, 0, 0}, {std::nan(""), 1, 0}}, {{0, 1, 2}});
                     },
                     true},
        ValidityCase{"inf_vertex",
                     [] { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {HUGE_VAL, 1, 0}}, {{0, 1, 2}}); },
                     true},
        ValidityCase{"face_index_out_of_range",
                     [] {
                       ON_Mesh m = Triangle();
                       m.m_F[0].vi[3] = 3;
                       return m;
                     },
                     false},
        ValidityCase{"one_colour_for_three_vertices",
                     [] {
                       ON_Mesh m = Triangle();
                       m.m_C.Append(ON_Color(1, 2, 3));
                       return m;
                     },
                     true},
        ValidityCase{"doubles_of_foreign_count",
                     [] {
                       ON_Mesh m = Triangle();
                       // Removing the last double leaves two doubles for three vertices.
                       m.m_dV.Remove();
                       return m;
                     },
                     false},
        ValidityCase{"doubles_out_of_step",
                     [] {
                       ON_Mesh m = Triangle();
                       // Only the float changes, so it no longer matches its double.
                       m.m_V[2].z = 5.0f;
                       return m;
                     },
                     false},
        ValidityCase{"normals_not_unit",
                     [] {
                       ON_Mesh m = Triangle();
                       for (int i = 0; i < 3; ++i) m.m_N.Append(ON_3fVector(0, 0, 2));
                       return m;
                     },
                     false},
        ValidityCase{"unit_normals",
                     [] {
                       ON_Mesh m = Triangle();
                       for (int i = 0; i < 3; ++i) m.m_N.Append(ON_3fVector(0, 0, 1));
                       return m;
                     },
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mesh, DoublesDecideCoincidenceBeyondFloatPrecision) {
  // Two corners equal as floats but distinct as doubles.
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1.00000001, 0, 0}}, {{0, 1, 2}});
  ASSERT_EQ(m.m_V[1], m.m_V[2]);
  EXPECT_TRUE(m.IsValid());
  // Without doubles the float corners are compared and found coincident.
  m.m_dV.Destroy();
  EXPECT_FALSE(m.IsValid());
}

// ---------------------------------------------------------------------------------------------
// Copy

TEST(Mesh, AssignmentIsDeepAndDoesNotCopyTopology) {
  ON_Mesh a = Triangle();
  a.m_C.Append(ON_Color(1, 2, 3));
  ASSERT_TRUE(a.Topology().IsValid());

  ON_Mesh b = MakeMesh({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {5, 5, 6}}, {{0, 1, 2}, {0, 2, 3}});
  b.m_N.Append(ON_3fVector(0, 0, 1));
  // Assignment replaces all of b, including its fourth vertex and its normals, with copies of a's
  // arrays.
  b = a;
  EXPECT_EQ(b.VertexCount(), 3);
  EXPECT_EQ(b.FaceCount(), 1);
  EXPECT_EQ(b.m_N.Count(), 0);
  EXPECT_EQ(b.m_dV.Count(), 3);
  EXPECT_FALSE(b.TopologyExists());
  // Changing b must leave a untouched, so the arrays are deep copies.
  b.m_C[0] = ON_Color(9, 9, 9);
  b.m_V[0].x = 7.0f;
  EXPECT_EQ(a.m_C[0].Red(), 1);
  EXPECT_EQ(a.m_V[0].x, 0.0f);
  EXPECT_TRUE(a.TopologyExists());

  const ON_Mesh c(a);
  EXPECT_FALSE(c.TopologyExists());
  // The copy has no topology until Topology() builds it, which works on a const mesh.
  EXPECT_TRUE(c.Topology().IsValid());
  EXPECT_EQ(c.m_C.Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Append

enum Extra { kNone = 0, kColors = 1, kEmpty = 2 };

struct AppendCase {
  const char* name;
  int target;    // Extra flags
  int appended;  // Extra flags
  int colors;    // expected m_C count
  int vertices;  // expected vertex count
};

ON_Mesh MakeAppendMesh(int flags) {
  if (flags & kEmpty) return ON_Mesh();
  ON_Mesh m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  if (flags & kColors) AddColors(m, ON_Color(10, 20, 30));
  return m;
}

class AppendColors : public ::testing::TestWithParam<AppendCase> {};

// Colours survive Append only when both meshes have them, or when one side has no vertices at all.
TEST_P(AppendColors, KeepsColoursOnlyWhenEveryMeshHasThem) {
  const AppendCase& c = GetParam();
  ON_Mesh target = MakeAppendMesh(c.target);
  target.Append(MakeAppendMesh(c.appended));
  EXPECT_EQ(target.VertexCount(), c.vertices);
  EXPECT_EQ(target.m_C.Count(), c.colors);
  // Every remaining colour must still be the one given to AddColors.
  for (int i = 0; i < target.m_C.Count(); ++i)
    EXPECT_EQ(static_cast<unsigned int>(target.m_C[i]), 0x001E140Au);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendColors,
    ::testing::Values(AppendCase{"plain_then_coloured", kNone, kColors, 0, 6},
                      AppendCase{"coloured_then_plain", kColors, kNone, 0, 6},
                      AppendCase{"coloured_then_coloured", kColors, kColors, 6, 6},
                      AppendCase{"empty_then_coloured", kEmpty, kColors, 3, 3},
                      AppendCase{"coloured_then_empty", kColors, kEmpty, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshAppend, OffsetsFacesByTheVertexCountAtThatMoment) {
  ON_Mesh target = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  const ON_Mesh a = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{2, 1, 0}});
  const ON_Mesh b = MakeMesh({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}});
  const ON_Mesh* both[] = {&a, &b};
  // a's faces are offset by 4, the target's count before it, and b's by 7, after a's three
  // vertices.
  target.Append(2, both);
  ASSERT_EQ(target.VertexCount(), 10);
  ASSERT_EQ(target.FaceCount(), 4);
  const int expected[4][4] = {{0, 1, 2, 2}, {1, 3, 2, 2}, {6, 5, 4, 4}, {7, 8, 9, 9}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(target.m_F[f].vi[k], expected[f][k]) << f << "," << k;
  EXPECT_EQ(target.m_V[9], ON_3fPoint(0, 1, 2));
  EXPECT_TRUE(target.IsValid());
}

// The target's face refers to vertices it does not have and is dropped, so the appended triangle's
// face becomes face 0.
TEST(MeshAppend, EmptyTargetDropsStrayFaces) {
  ON_Mesh target;
  target.SetTriangle(0, 7, 8, 9);
  target.Append(Triangle());
  ASSERT_EQ(target.FaceCount(), 1);
  EXPECT_EQ(target.m_F[0].vi[0], 0);
  EXPECT_TRUE(target.IsValid());
}

// An appended mesh without vertices adds nothing, not even its face, and the target keeps its
// colours.
TEST(MeshAppend, MeshWithoutVerticesChangesNothing) {
  ON_Mesh target = Triangle();
  AddColors(target, ON_Color(1, 1, 1));
  ON_Mesh faces_only;
  faces_only.SetTriangle(0, 0, 1, 2);
  target.Append(faces_only);
  EXPECT_EQ(target.VertexCount(), 3);
  EXPECT_EQ(target.FaceCount(), 1);
  EXPECT_EQ(target.m_C.Count(), 3);
}

// Doubles are kept only when both meshes have doubles that match their floats.
TEST(MeshAppend, DoublesSurviveOnlyWhenEveryMeshHasThem) {
  ON_Mesh with = Triangle();
  with.Append(Triangle());
  EXPECT_EQ(with.m_dV.Count(), 6);
  EXPECT_TRUE(with.HasSynchronizedDoubleAndSinglePrecisionVertices());

  ON_Mesh mixed = Triangle();
  mixed.Append(MakeFloatMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
  EXPECT_EQ(mixed.VertexCount(), 6);
  EXPECT_EQ(mixed.m_dV.Count(), 0);

  ON_Mesh out_of_step = Triangle();
  ON_Mesh stale = Triangle();
  // The float now differs from its double, so stale no longer counts as having doubles.
  stale.m_V[0].x = 0.5f;  // doubles no longer match
  out_of_step.Append(stale);
  EXPECT_EQ(out_of_step.m_dV.Count(), 0);
}

TEST(MeshAppend, NormalsAndTextureCoordinatesFollowTheSameRule) {
  ON_Mesh a = Triangle();
  ON_Mesh b = Triangle();
  for (int i = 0; i < 3; ++i) {
    a.m_N.Append(ON_3fVector(0, 0, 1));
    b.m_N.Append(ON_3fVector(0, 0, 1));
    a.m_T.Append(ON_2fPoint(0, 0));
  }
  // Normals exist on both sides and are kept; texture coordinates exist only on a and are removed.
  a.Append(b);
  EXPECT_EQ(a.m_N.Count(), 6);
  EXPECT_EQ(a.m_T.Count(), 0);
}

TEST(MeshAppend, SelfAppendDoublesTheMesh) {
  ON_Mesh m = Triangle();
  AddColors(m, ON_Color(4, 5, 6));
  // Appending a mesh to itself offsets the copied face by the original count of 3, so vertex 4
  // repeats vertex 1.
  m.Append(m);
  ASSERT_EQ(m.VertexCount(), 6);
  ASSERT_EQ(m.FaceCount(), 2);
  EXPECT_EQ(m.m_F[1].vi[0], 3);
  EXPECT_EQ(m.m_C.Count(), 6);
  EXPECT_EQ(m.m_V[4], m.m_V[1]);
}

TEST(MeshAppend, DestroysTopology) {
  ON_Mesh m = Triangle();
  ASSERT_TRUE(m.Topology().IsValid());
  m.Append(MakeMesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}}));
  // Append discards topology; Topology() then rebuilds it with both faces.
  EXPECT_FALSE(m.TopologyExists());
  EXPECT_EQ(m.Topology().m_topf.Count(), 2);
}

}  // namespace
