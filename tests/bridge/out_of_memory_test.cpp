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

}
