// KV3DS::MeshTo3DS: refusals, file replacement, object splitting, names, colours and the
// chunk structure of what it writes.
#include "KV3DS.h"
#include "chunk_walker.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// A fresh folder of this process in the temporary folder, removed with its files afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        wchar_t name[64];
        // The process id and a counter keep the folders of concurrent processes and of successive
        // tests apart.
        wsprintfW(name, L"kvlib_%lu_%d", GetCurrentProcessId(), ++counter);
        m_path = std::wstring(base) + name;
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        // Deletes whatever plain files the folder holds at that moment, found by listing rather
        // than by tracking, so files the exporter left are removed too. A sub-folder would keep
        // RemoveDirectoryW from succeeding.
        for (const std::wstring& f : Files()) DeleteFileW((m_path + L"\\" + f).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring Path(const wchar_t* name) const { return m_path + L"\\" + name; }
    // Lists plain files only; directories, including "." and "..", are skipped.
    std::vector<std::wstring> Files() const
    {
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return files;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return files;
    }

private:
    std::wstring m_path;
};

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Characters outside ASCII become '?', which is enough for finding ASCII fragments in error texts.
std::string Narrow(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s[i] < 128 ? s[i] : '?');
    return out;
}

// Writes all four indices directly, so the face is a quad unless c equals d; InputCorners treats
// equal third and fourth indices as a triangle.
void AddQuad(ON_Mesh& mesh, int a, int b, int c, int d)
{
    ON_MeshFace f;
    f.vi[0] = a;
    f.vi[1] = b;
    f.vi[2] = c;
    f.vi[3] = d;
    mesh.m_F.Append(f);
}

// A closed box of 8 points and 12 triangles, shifted by dx along x.
ON_Mesh Box(double dx = 0)
{
    // Vertex n = x + 2y + 4z gets those coordinates, so vertex 5 is (1 + dx, 0, 1) and vertex 7 is
    // (1 + dx, 1, 1).
    ON_Mesh mesh;
    int n = 0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) mesh.SetVertex(n++, ON_3dPoint(x + dx, y, z));
    const int tris[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (int i = 0; i < 12; ++i) mesh.SetTriangle(i, tris[i][0], tris[i][1], tris[i][2]);
    return mesh;
}

ON_Mesh Coloured(ON_Mesh mesh, const ON_Color& colour)
{
    // One colour entry is appended; the tests expect the written material to carry this colour.
    mesh.m_C.Append(colour);
    return mesh;
}

// A strip of `points` points with triangles (i, i+1, i+2): points - 2 triangles.
ON_Mesh Strip(int points)
{
    ON_Mesh mesh;
    // y alternates and z cycles with period 7, so neighbouring points never coincide.
    for (int i = 0; i < points; ++i) mesh.SetVertex(i, ON_3dPoint(i * 0.25, i % 2, (i % 7) * 0.5));
    for (int i = 0; i + 2 < points; ++i) mesh.SetTriangle(i, i, i + 1, i + 2);
    return mesh;
}

// `triangles` triangles over 1,000 points, each using three neighbours.
ON_Mesh Cycle(int triangles)
{
    ON_Mesh mesh;
    for (int i = 0; i < 1000; ++i) mesh.SetVertex(i, ON_3dPoint(i, (i * 7) % 13, (i * 3) % 5));
    // t % 998 wraps the triangles around the same 1,000 points, so the face count grows without
    // adding points; triangle 998 reuses points 0, 1 and 2.
    for (int t = 0; t < triangles; ++t) mesh.SetTriangle(t, t % 998, t % 998 + 1, t % 998 + 2);
    return mesh;
}

// A strip of `quads` quads over 2 * (quads + 1) points: 2 * quads triangles.
ON_Mesh QuadStrip(int quads)
{
    ON_Mesh mesh;
    for (int i = 0; i <= quads; ++i) {
        // Two rows of points: even indices lie at y = 0 and odd ones at y = 1, and quad i joins
        // 2i, 2i+2, 2i+3 and 2i+1.
        mesh.SetVertex(2 * i, ON_3dPoint(i, 0, 0));
        mesh.SetVertex(2 * i + 1, ON_3dPoint(i, 1, 0.5));
    }
    for (int i = 0; i < quads; ++i) AddQuad(mesh, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    return mesh;
}

// The corners of every triangle a mesh hands over, a quad as (0,1,2) and (0,2,3).
std::vector<float> InputCorners(const ON_Mesh& mesh)
{
    std::vector<float> out;
    auto put = [&](int v) {
        out.push_back(mesh.m_V[v].x);
        out.push_back(mesh.m_V[v].y);
        out.push_back(mesh.m_V[v].z);
    };
    for (int i = 0; i < mesh.m_F.Count(); ++i) {
        const int* vi = mesh.m_F[i].vi;
        put(vi[0]), put(vi[1]), put(vi[2]);
        // A quad adds its second triangle; the export must split quads along this same diagonal
        // for the corner lists to match.
        if (vi[2] != vi[3]) put(vi[0]), put(vi[2]), put(vi[3]);
    }
    return out;
}

// The corners of every triangle in the file, objects in file order.
std::vector<float> FileCorners(const walker::File& file)
{
    std::vector<float> out;
    for (const walker::Object& o : file.objects)
        for (size_t f = 0; f < o.FaceCount(); ++f)
            for (int k = 0; k < 3; ++k) {
                // The flags in each face's fourth slot are skipped. An index past the points
                // records a failure and stops, leaving a short list that cannot match.
                size_t v = o.faces[4 * f + k];
                if (v >= o.PointCount()) {
                    ADD_FAILURE() << "face index " << v << " beyond " << o.PointCount() << " points";
                    return out;
                }
                out.insert(out.end(), &o.points[3 * v], &o.points[3 * v] + 3);
            }
    return out;
}

// Writes the meshes and reads the result back; a failed export or unsound file fails the test.
walker::File WriteAndRead(const ON_ClassArray<ON_Mesh>& meshes)
{
    // Each call gets its own folder, which must hold only out.3ds afterwards, so any leftover
    // temporary file is caught.
    TempFolder folder;
    std::wstring path = folder.Path(L"out.3ds");
    int ok = KV3DS::MeshTo3DS(meshes, CString(path.c_str()));
    EXPECT_NE(ok, 0) << Narrow(KV3DS::GetError());
    walker::File file = walker::Read(ReadBytes(path));
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(folder.Files().size(), 1u) << "a temporary file was left behind";
    return file;
}

ON_ClassArray<ON_Mesh> List(std::initializer_list<ON_Mesh> meshes)
{
    ON_ClassArray<ON_Mesh> list;
    for (const ON_Mesh& m : meshes) list.Append(m);
    return list;
}

// ---------------------------------------------------------------------------------------------
// Refusals: zero, a text naming the cause, and no file (not even a temporary one).

struct Refusal
{
    const char* label;
    ON_ClassArray<ON_Mesh> (*meshes)();
    const wchar_t* fileName;     // inside the test's folder; a missing sub-folder makes it uncreatable
    const char* expected[2];     // fragments of the error text
};

// An empty list, refused with "no meshes".
ON_ClassArray<ON_Mesh> Nothing() { return ON_ClassArray<ON_Mesh>(); }
ON_ClassArray<ON_Mesh> OnlyEmpty()
{
    // A two-point mesh, a box with its faces removed and an empty mesh: none can be written, so
    // the export has nothing to write.
    ON_Mesh twoPoints;
    twoPoints.SetVertex(0, ON_3dPoint(0, 0, 0));
    twoPoints.SetVertex(1, ON_3dPoint(1, 0, 0));
    twoPoints.SetTriangle(0, 0, 1, 1);
    ON_Mesh noFace = Box();
    noFace.m_F.SetCount(0);
    return List({twoPoints, noFace, ON_Mesh()});
}
ON_ClassArray<ON_Mesh> WithVertex(float value)
{
    // The bad mesh comes third, after two good ones, so the error must name "Mesh 3 of 3".
    ON_Mesh bad = Box();
    bad.m_V[5].y = value;
    return List({Box(), Box(2), bad});
}
ON_ClassArray<ON_Mesh> NaNVertex() { return WithVertex(std::numeric_limits<float>::quiet_NaN()); }
ON_ClassArray<ON_Mesh> InfVertex() { return WithVertex(std::numeric_limits<float>::infinity()); }
ON_ClassArray<ON_Mesh> MinusInfVertex() { return WithVertex(-std::numeric_limits<float>::infinity()); }
ON_ClassArray<ON_Mesh> WithFace(int a, int b, int c, int d)
{
    ON_Mesh bad = Box();
    // The bad quad becomes face 12, after the box's triangles 0 to 11.
    AddQuad(bad, a, b, c, d);
    return List({bad, Box(2)});
}
// 8 is one past the box's last vertex, 7.
ON_ClassArray<ON_Mesh> IndexTooLarge() { return WithFace(0, 1, 8, 8); }
ON_ClassArray<ON_Mesh> IndexNegative() { return WithFace(-1, 1, 2, 2); }
// Only the fourth corner is out of range, and it counts because 2 differs from 99, so the face is
// a quad.
ON_ClassArray<ON_Mesh> QuadCornerOutOfRange() { return WithFace(0, 1, 2, 99); }
ON_ClassArray<ON_Mesh> Good() { return List({Box()}); }
// Too small to write, and broken too: the broken face is refused rather than skipped with it.
ON_ClassArray<ON_Mesh> SmallMeshWithBadFace()
{
    ON_Mesh twoPoints;
    twoPoints.SetVertex(0, ON_3dPoint(0, 0, 0));
    twoPoints.SetVertex(1, ON_3dPoint(1, 0, 0));
    twoPoints.SetTriangle(0, 0, 1, 7);
    return List({Box(), twoPoints});
}

// Each error text must contain both fragments; an empty fragment is always found, so a case can
// check only one.
const Refusal kRefusals[] = {
    {"EmptyList", Nothing, L"out.3ds", {"no meshes", ""}},
    {"OnlyEmptyMeshes", OnlyEmpty, L"out.3ds", {"nothing to write", ""}},
    {"NaNVertex", NaNVertex, L"out.3ds", {"Mesh 3 of 3", "vertex 5"}},
    {"InfVertex", InfVertex, L"out.3ds", {"Mesh 3 of 3", "not a finite number"}},
    {"MinusInfVertex", MinusInfVertex, L"out.3ds", {"Mesh 3 of 3", "not a finite number"}},
    {"FaceIndexTooLarge", IndexTooLarge, L"out.3ds", {"Mesh 1 of 2", "face 12 refers to vertex 8"}},
    {"FaceIndexNegative", IndexNegative, L"out.3ds", {"Mesh 1 of 2", "face 12 refers to vertex -1"}},
    {"QuadCornerOutOfRange", QuadCornerOutOfRange, L"out.3ds", {"face 12 refers to vertex 99", ""}},
    {"SmallMeshWithBadFace", SmallMeshWithBadFace, L"out.3ds", {"Mesh 2 of 2", "face 0 refers to vertex 7"}},
    {"MissingFolder", Good, L"no_such_folder\\out.3ds", {"no_such_folder\\out.3ds", "Windows error"}},
};

// Lets gtest show a case by its label instead of its bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class KV3DSRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(KV3DSRefusal, ReturnsZeroWithTextAndWritesNothing)
{
    const Refusal& r = GetParam();
    TempFolder folder;
    std::wstring path = folder.Path(r.fileName);
    ON_ClassArray<ON_Mesh> meshes = r.meshes();
    // Each refusal must return zero and leave neither the target nor any other file in the folder.
    EXPECT_EQ(KV3DS::MeshTo3DS(meshes, CString(path.c_str())), 0);
    std::string error = Narrow(KV3DS::GetError());
    for (const char* fragment : r.expected)
        EXPECT_NE(error.find(fragment), std::string::npos) << "error text: " << error;
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(folder.Files().empty()) << "left a file behind";
}

INSTANTIATE_TEST_SUITE_P(Table, KV3DSRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.label; });

TEST(KV3DS, EmptyPathIsRefused)
{
    // An empty path is refused with a message, and nothing is written.
    EXPECT_EQ(KV3DS::MeshTo3DS(Good(), CString(L"")), 0);
    EXPECT_NE(Narrow(KV3DS::GetError()).find("No file name"), std::string::npos);
}

// An existing target keeps every byte when an export fails, whether the meshes are refused or
// the finished file cannot be moved over it.
TEST(KV3DS, ExistingTargetSurvivesFailures)
{
    TempFolder folder;
    std::wstring path = folder.Path(L"model.3ds");
    // The first export makes the file whose bytes must survive what follows.
    ASSERT_NE(KV3DS::MeshTo3DS(List({Box(), Box(3)}), CString(path.c_str())), 0);
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_FALSE(before.empty());

    // Meshes that are refused leave the existing file's bytes unchanged.
    EXPECT_EQ(KV3DS::MeshTo3DS(NaNVertex(), CString(path.c_str())), 0);
    EXPECT_EQ(ReadBytes(path), before);

    {
        // The target held open without sharing: the replacing move must fail.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // The meshes themselves are fine, so the export only fails when the finished file is moved
        // over the target; the error must name the target.
        EXPECT_EQ(KV3DS::MeshTo3DS(Good(), CString(path.c_str())), 0);
        std::string error = Narrow(KV3DS::GetError());
        EXPECT_NE(error.find("model.3ds"), std::string::npos) << error;
        CloseHandle(h);
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"model.3ds"}) << "a temporary file was left";
}

TEST(KV3DS, SuccessReplacesExistingTarget)
{
    TempFolder folder;
    std::wstring path = folder.Path(L"model.3ds");
    {
        // The temporary stream writes the text and closes at the end of the statement, before the
        // export runs.
        std::ofstream(path.c_str(), std::ios::binary) << "old contents";
    }
    ASSERT_NE(KV3DS::MeshTo3DS(Good(), CString(path.c_str())), 0) << Narrow(KV3DS::GetError());
    walker::File file = walker::Read(ReadBytes(path));
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(file.objects.size(), 1u);
    // The target is replaced rather than written beside, so the folder still holds exactly one
    // file.
    EXPECT_EQ(folder.Files().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Splitting at the format's 65,535 points or faces per object.

struct SplitCase
{
    const char* label;
    // Builds the mesh from size: points for Strip, triangles for Cycle and quads for QuadStrip;
    // objects is the expected count of written objects.
    ON_Mesh (*make)(int);
    int size;
    size_t objects;
};

// Strip(65536) has one point too many, so it needs two objects, and 200,000 points need four.
// Cycle(65536) exceeds the limit on faces alone, over only 1,000 points. QuadStrip(32767) has
// 65,536 points and QuadStrip(32768) has 65,536 triangles, each one over the limit.
const SplitCase kSplits[] = {
    {"Points65535", Strip, 65535, 1},
    {"Points65536", Strip, 65536, 2},
    {"Points200000", Strip, 200000, 4},
    {"Faces65535", Cycle, 65535, 1},
    {"Faces65536", Cycle, 65536, 2},
    {"QuadsGive65536Triangles", QuadStrip, 32768, 2},  // 65,538 points
    {"QuadsOver65536Points", QuadStrip, 32767, 2},     // 65,534 triangles
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class KV3DSSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(KV3DSSplit, KeepsEveryTriangleWithinTheLimits)
{
    const SplitCase& c = GetParam();
    ON_Mesh mesh = c.make(c.size);
    walker::File file = WriteAndRead(List({mesh}));
    ASSERT_EQ(file.problem, "");
    EXPECT_EQ(file.objects.size(), c.objects);
    for (const walker::Object& o : file.objects) {
        // Every piece stays within both limits and has at least three points, so no degenerate
        // piece is written.
        EXPECT_LE(o.PointCount(), 65535u);
        EXPECT_LE(o.FaceCount(), 65535u);
        EXPECT_GE(o.PointCount(), 3u);
    }
    // Every triangle arrives, in order, at its own world positions: nothing lost or wrapped.
    EXPECT_TRUE(FileCorners(file) == InputCorners(mesh));
}

INSTANTIATE_TEST_SUITE_P(Table, KV3DSSplit, testing::ValuesIn(kSplits),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.label; });

TEST(KV3DS, MeshWithinLimitsKeepsAllItsPointsInOrder)
{
    ON_Mesh mesh = Strip(65535);
    // 65,535 points sit exactly at the limit, giving 65,533 triangles; the moved last point shows
    // the end of the point list survives.
    mesh.SetVertex(65535 - 1, ON_3dPoint(7, 8, 9));  // still referenced by the last triangle
    walker::File file = WriteAndRead(List({mesh}));
    ASSERT_EQ(file.objects.size(), 1u);
    const walker::Object& o = file.objects[0];
    ASSERT_EQ(o.PointCount(), 65535u);
    EXPECT_EQ(o.FaceCount(), 65533u);
    // Every 4096th x is compared as a sample of the order.
    for (int i = 0; i < 65535; i += 4096) EXPECT_EQ(o.points[3 * i], mesh.m_V[i].x);
    EXPECT_EQ(o.points[3 * 65534 + 2], 9.0f);
}

// The file is streamed out in pieces while it is laid out, and chunk lengths are filled in as
// chunks end, some after their header already left for the disk. Several megabytes of meshes
// of many sizes (small ones, whole ones around the size sent straight to the file, split ones)
// put headers at every kind of place; every length must still nest and every triangle arrive.
TEST(KV3DS, ChunkLengthsHoldAcrossAStreamedFile)
{
    ON_ClassArray<ON_Mesh> meshes;
    std::vector<float> expected;
    const int sizes[] = {3, 5461, 5462, 5463, 40000, 65535, 65536, 150000, 12, 90000, 7, 30000, 200000};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        // Every third size builds a QuadStrip of that many quads; the rest build Strips of at
        // least 3 points.
        ON_Mesh mesh = i % 3 == 2 ? QuadStrip(sizes[i]) : Strip(sizes[i] < 3 ? 3 : sizes[i]);
        std::vector<float> corners = InputCorners(mesh);
        expected.insert(expected.end(), corners.begin(), corners.end());
        // Red values step by 10, so each mesh brings its own colour and its own material.
        meshes.Append(Coloured(mesh, ON_Color(int(i) * 10, 0, 0)));
    }
    walker::File file = WriteAndRead(meshes);
    ASSERT_EQ(file.problem, "");
    EXPECT_TRUE(FileCorners(file) == expected);
    for (const walker::Object& o : file.objects) {
        // Every object, split pieces included, must have one material group covering all its
        // faces, and a matrix.
        ASSERT_EQ(o.groupFaces.size(), 1u) << o.name;
        EXPECT_EQ(o.groupFaces[0].size(), o.FaceCount()) << o.name;
        EXPECT_EQ(o.matrix.size(), 12u) << o.name;
    }
}

TEST(KV3DS, QuadBecomesTwoTriangles)
{
    ON_Mesh quad;
    quad.SetVertex(0, ON_3dPoint(0, 0, 0));
    quad.SetVertex(1, ON_3dPoint(1, 0, 0));
    quad.SetVertex(2, ON_3dPoint(1, 1, 0));
    quad.SetVertex(3, ON_3dPoint(0, 1, 0));
    AddQuad(quad, 0, 1, 2, 3);
    walker::File file = WriteAndRead(List({quad}));
    ASSERT_EQ(file.objects.size(), 1u);
    // The quad (0,1,2,3) becomes faces (0,1,2) and (0,2,3), each with flags 7.
    EXPECT_EQ(file.objects[0].faces, (std::vector<uint16_t>{0, 1, 2, 7, 0, 2, 3, 7}));
}

// ---------------------------------------------------------------------------------------------
// Names, structure and colours.

TEST(KV3DS, NamesAreShortUniqueAndResolve)
{
    ON_ClassArray<ON_Mesh> meshes;
    // 14 boxes in distinct colours, then an uncoloured split strip, then two boxes whose colours
    // differ only in alpha: 14 + 2 + 2 = 18 objects.
    for (int i = 0; i < 14; ++i) meshes.Append(Coloured(Box(i * 2), ON_Color(i * 10, 0, 255 - i, 255)));
    meshes.Append(Strip(70000));  // mesh 15, split
    meshes.Append(Coloured(Box(), ON_Color(0xAB, 0xCD, 0xEF, 0x12)));
    meshes.Append(Coloured(Box(), ON_Color(0xab, 0xcd, 0xef, 0x13)));
    walker::File file = WriteAndRead(meshes);
    ASSERT_EQ(file.problem, "");
    ASSERT_EQ(file.objects.size(), 18u);

    // Names are compared case-folded, so "m1" and "M1" would count as duplicates.
    auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    auto ascii = [](const std::string& s) {
        for (char ch : s)
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) return false;
        return true;
    };
    std::set<std::string> objectNames, materialNames;
    for (const walker::Object& o : file.objects) {
        EXPECT_FALSE(o.name.empty());
        // Object names may be at most 10 characters long, and material names at most 16.
        EXPECT_LE(o.name.size(), 10u) << o.name;
        EXPECT_TRUE(ascii(o.name)) << o.name;
        EXPECT_TRUE(objectNames.insert(lower(o.name)).second) << "duplicate object " << o.name;
    }
    for (const walker::Material& m : file.materials) {
        EXPECT_FALSE(m.name.empty());
        EXPECT_LE(m.name.size(), 16u) << m.name;
        EXPECT_TRUE(ascii(m.name)) << m.name;
        EXPECT_TRUE(materialNames.insert(lower(m.name)).second) << "duplicate material " << m.name;
    }
    EXPECT_EQ(file.materials.size(), 17u);  // 14 + white + two colours that differ only in alpha
    for (const walker::Object& o : file.objects) {
        ASSERT_EQ(o.groupMaterials.size(), 1u);
        // Each object's single group must name one of the materials written.
        EXPECT_EQ(materialNames.count(lower(o.groupMaterials[0])), 1u) << o.groupMaterials[0];
    }
    EXPECT_EQ(file.objects[0].name, "M1");
    // Mesh 15 is split, so its two pieces take indices 14 and 15 and are named with a suffix.
    EXPECT_EQ(file.objects[14].name, "M15_1");
    EXPECT_EQ(file.objects[15].name, "M15_2");
}

TEST(KV3DS, FileLayoutIsWhatEveryReaderNeeds)
{
    ON_Mesh skipped;  // two points: skipped, but the next mesh keeps its own number
    skipped.SetVertex(0, ON_3dPoint(0, 0, 0));
    skipped.SetVertex(1, ON_3dPoint(0, 0, 1));
    skipped.SetTriangle(0, 0, 1, 1);
    walker::File file = WriteAndRead(
        List({Coloured(Box(), ON_Color(200, 10, 10, 255)), skipped, Coloured(Box(5), ON_Color(200, 10, 10, 255))}));
    ASSERT_EQ(file.problem, "");
    EXPECT_EQ(file.version, 3u);
    EXPECT_EQ(file.meshVersion, 3u);
    EXPECT_EQ(file.masterScale, 1.0f);
    EXPECT_FALSE(file.keyframer);
    EXPECT_FALSE(file.materialAfterObject);
    ASSERT_EQ(file.materials.size(), 1u);  // one colour, one material
    ASSERT_EQ(file.objects.size(), 2u);
    EXPECT_EQ(file.objects[0].name, "M1");
    // The skipped mesh was number 2, so the second box is named after its own position, 3.
    EXPECT_EQ(file.objects[1].name, "M3");
    // An identity rotation as nine values, followed by a zero translation.
    const std::vector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (const walker::Object& o : file.objects) {
        EXPECT_EQ(o.PointCount(), 8u);
        ASSERT_EQ(o.FaceCount(), 12u);
        // Every face carries flags 7.
        for (size_t f = 0; f < o.FaceCount(); ++f) EXPECT_EQ(o.faces[4 * f + 3], 0x7);
        ASSERT_EQ(o.groupFaces.size(), 1u);
        EXPECT_EQ(o.groupMaterials[0], file.materials[0].name);
        std::vector<uint16_t> all;
        for (uint16_t i = 0; i < 12; ++i) all.push_back(i);
        EXPECT_EQ(o.groupFaces[0], all);
        EXPECT_EQ(o.matrix, identity);
    }
    // World positions written as given.
    EXPECT_EQ(file.objects[1].points[3 * 7 + 0], 6.0f);
    EXPECT_EQ(file.objects[1].points[3 * 7 + 2], 1.0f);
    // Material chunk order: name, ambient, diffuse, specular, transparency, shading last.
    EXPECT_EQ(file.materials[0].order,
              (std::vector<uint16_t>{0xA000, 0xA010, 0xA020, 0xA030, 0xA050, 0xA100}));
}

struct ColourCase
{
    const char* label;
    // hasColour false leaves the mesh with no colour entry; rgb and transparency are the expected
    // material values.
    bool hasColour;
    int r, g, b, a;
    walker::Rgb rgb;
    int transparency;
};

const ColourCase kColours[] = {
    {"NoEntryIsWhite", false, 0, 0, 0, 0, {255, 255, 255}, 0},
    {"DefaultWhiteAlpha0IsOpaque", true, 255, 255, 255, 0, {255, 255, 255}, 0},
    {"Alpha255IsOpaque", true, 10, 20, 30, 255, {10, 20, 30}, 0},
    {"Alpha178Is30", true, 0, 128, 255, 178, {0, 128, 255}, 30},
    {"Alpha128Is50", true, 90, 91, 92, 128, {90, 91, 92}, 50},
    {"Alpha1Is100", true, 1, 2, 3, 1, {1, 2, 3}, 100},
    {"Alpha254Is0", true, 4, 5, 6, 254, {4, 5, 6}, 0},
    {"Alpha253Is1", true, 4, 5, 6, 253, {4, 5, 6}, 1},
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.label; }

class KV3DSColour : public testing::TestWithParam<ColourCase> {};

TEST_P(KV3DSColour, MaterialCarriesTheMeshColour)
{
    const ColourCase& c = GetParam();
    ON_Mesh mesh = c.hasColour ? Coloured(Box(), ON_Color(c.r, c.g, c.b, c.a)) : Box();
    walker::File file = WriteAndRead(List({mesh}));
    ASSERT_EQ(file.materials.size(), 1u);
    const walker::Material& m = file.materials[0];
    for (const walker::ColourChunk* chunk : {&m.ambient, &m.diffuse, &m.specular}) {
        // Each of the three colour chunks holds a 24-bit and a linear 24-bit colour, in that
        // order, both with the same value.
        EXPECT_EQ(chunk->kinds, (std::vector<uint16_t>{0x0011, 0x0012}));
        EXPECT_TRUE(chunk->colour24 == c.rgb);
        EXPECT_TRUE(chunk->linColour24 == c.rgb);
    }
    EXPECT_EQ(m.transparency, c.transparency);
    ASSERT_EQ(file.objects.size(), 1u);
    // The object's only material group uses that material.
    EXPECT_EQ(file.objects[0].groupMaterials, std::vector<std::string>{m.name});
}

INSTANTIATE_TEST_SUITE_P(Table, KV3DSColour, testing::ValuesIn(kColours),
                         [](const testing::TestParamInfo<ColourCase>& info) { return info.param.label; });

} // namespace
