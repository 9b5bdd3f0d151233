// Extraction of a document whose meshes do not fit in memory. This program replaces the global
// allocator, and is linked so that the C heap's calls come here first, so that a test can make
// large allocations fail wherever they are made.
#include <cstdlib>
#include <new>

#include "bridge_test_support.h"

namespace {
// Allocations above this size fail while it is non-zero.
size_t g_largestAllowed = 0;

bool Refused(size_t size)
{
    return g_largestAllowed != 0 && size > g_largestAllowed;
}
}

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t size)
{
    return Refused(size) ? nullptr : __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size)
{
    return count != 0 && Refused(count * size) ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* p, size_t size)
{
    return Refused(size) ? nullptr : __real_realloc(p, size);
}
}

void* operator new(size_t size)
{
    if (g_largestAllowed != 0 && size > g_largestAllowed)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {
using namespace bridge_test;

class LargeAllocationsFail
{
public:
    explicit LargeAllocationsFail(size_t largest) { g_largestAllowed = largest; }
    ~LargeAllocationsFail() { g_largestAllowed = 0; }
};

// A body of `faces` faces of `perFace` triangles each, none sharing a corner with another.
hostsim::Body LargeBody(int faces, int perFace)
{
    hostsim::Body body;
    body.name = L"Large";
    for (int f = 0; f < faces; ++f) {
        hostsim::Face face;
        for (int t = 0; t < perFace; ++t) {
            const float x = static_cast<float>(f * perFace + t);
            const float corners[9] = {x, 0, 0, x + 0.5f, 0, 0, x, 1, 0};
            face.triangles.insert(face.triangles.end(), corners, corners + 9);
        }
        body.faces.push_back(std::move(face));
    }
    return body;
}

class OutOfMemory : public HostTest
{
};

TEST_F(OutOfMemory, ExtractionReportsItAndGivesBackWhatItCollected)
{
    // Each face's own buffer fits (36 kB); the body's growing mesh does not.
    Open(PartModel({TriangleBody(L"Small"), LargeBody(100, 1000)}));
    ON_ClassArray<ON_Mesh> meshes;
    meshes.AppendNew();
    CStringArray names;
    BOOL result = TRUE;
    Released([&] {
        LargeAllocationsFail failing(1 << 20);
        result = TVRSWON::GetActiveDocumentMeshes(app, meshes, &names);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(0, meshes.Count());
    EXPECT_EQ(0, names.GetSize());
    EXPECT_EQ(CString(L"Not enough memory to extract meshes from document"), TVRSWON::GetLastErrorText());

    // With memory the same document extracts.
    EXPECT_TRUE(TVRSWON::GetActiveDocumentMeshes(app, meshes, nullptr));
    EXPECT_EQ(2, meshes.Count());
}

TEST_F(OutOfMemory, FaceBufferThatCannotBeAllocatedEndsTheExtraction)
{
    // The second body's only face needs room for 150,000 vertices (1.8 MB); nothing else is that
    // large. A body written without that face would be a hole without a word.
    Open(PartModel({TriangleBody(L"Small"), LargeBody(1, 50000)}));
    ON_ClassArray<ON_Mesh> meshes;
    BOOL result = TRUE;
    Released([&] {
        LargeAllocationsFail failing(1 << 20);
        result = TVRSWON::GetActiveDocumentMeshes(app, meshes, nullptr);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(0, meshes.Count());
    EXPECT_EQ(CString(L"Not enough memory to extract meshes from document"), TVRSWON::GetLastErrorText());
}

// ---- sketch builders

// A flat grid of w x h squares, two triangles each: its topology needs several megabytes.
ON_Mesh GridMesh(int w, int h)
{
    ON_Mesh mesh;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            mesh.m_V.Append(ON_3fPoint(static_cast<float>(x), static_cast<float>(y), 0.0f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
            mesh.m_F.Append(ON_MeshFace{{a, b, c, c}});
            mesh.m_F.Append(ON_MeshFace{{a, c, d, d}});
        }
    return mesh;
}

struct BuilderCase {
    const char* name;
    int (*build)(IHostModelDoc* doc);
    size_t linesKept;  // entities made before memory ran out, which stay
};
void PrintTo(const BuilderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SketchBuilderOutOfMemory : public OutOfMemory, public ::testing::WithParamInterface<BuilderCase>
{
};

TEST_P(SketchBuilderOutOfMemory, GivesZeroAndKeepsWhatWasMade)
{
    const BuilderCase& c = GetParam();
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Small")}));
    int result = -1;
    Released([&] { result = c.build(doc); });  // each case makes large allocations fail once its input is made
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.linesKept, hostsim::SketchEntities(doc).size());
}

INSTANTIATE_TEST_SUITE_P(
    Builders, SketchBuilderOutOfMemory,
    ::testing::Values(
        // 100,000 points need 2.4 MB of coordinates for the host.
        BuilderCase{"SplineCoordinates",
                    [](IHostModelDoc* doc) {
                        ON_3dPointArray points;
                        for (int i = 0; i < 100000; ++i)
                            points.Append(ON_3dPoint(i, i % 7, 0));
                        LargeAllocationsFail failing(1 << 20);
                        return TVRSWON::AddSketchSpline(doc, points, 1.0);
                    },
                    0},
        BuilderCase{"MeshTopology",
                    [](IHostModelDoc* doc) {
                        const ON_Mesh mesh = GridMesh(300, 300);
                        LargeAllocationsFail failing(1 << 20);
                        return TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0);
                    },
                    0},
        // The first mesh's three lines are made; the second mesh's topology does not fit.
        BuilderCase{"SecondMeshOfAnArray",
                    [](IHostModelDoc* doc) {
                        ON_ClassArray<ON_Mesh> meshes;
                        ON_Mesh& triangle = meshes.AppendNew();
                        triangle.m_V.Append(ON_3fPoint(0, 0, 0));
                        triangle.m_V.Append(ON_3fPoint(1, 0, 0));
                        triangle.m_V.Append(ON_3fPoint(0, 1, 0));
                        triangle.m_F.Append(ON_MeshFace{{0, 1, 2, 2}});
                        meshes.Append(GridMesh(300, 300));
                        LargeAllocationsFail failing(1 << 20);
                        return TVRSWON::AddMeshArrayEdgeLines(doc, meshes, 1.0, 0);
                    },
                    3}),
    [](const ::testing::TestParamInfo<BuilderCase>& info) { return std::string(info.param.name); });

}

