// GetMeshFromBody on one grid body of n triangles whose neighbouring triangles share corners.
// Prints the time (QueryPerformanceCounter), the process's peak working set and the number of
// heap allocations per triangle. Run one size per process (run.sh) so that each peak is its own.
//   bridge_bench.exe <triangles>      (rounded to a grid of W x H squares, 2 triangles each)
//   bridge_bench.exe one-triangle     allocations of one AddTriangleToMesh step by step
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "TVRSWON.h"
#include "bench_support.h"
#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

// ---- allocation counter: every heap allocation of the program, through operator new or the C heap.
static std::atomic<long long> g_allocations{0};

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n)
{
    ++g_allocations;
    return __real_malloc(n);
}
void* __wrap_calloc(size_t c, size_t n)
{
    ++g_allocations;
    return __real_calloc(c, n);
}
void* __wrap_realloc(void* p, size_t n)
{
    ++g_allocations;
    return __real_realloc(p, n);
}
}

void* operator new(size_t n)
{
    ++g_allocations;
    if (void* p = __real_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace
{
PROCESS_MEMORY_COUNTERS Memory()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc;
}

double Mb(SIZE_T bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// A W x H grid of unit squares in the plane z = 0, two triangles per square; each row of squares
// is one host face, so rows meet along shared corners as well.
std::shared_ptr<hostsim::Model> GridPart(int w, int h)
{
    auto model = std::make_shared<hostsim::Model>();
    model->title = L"Grid.SLDPRT";
    hostsim::Body body;
    body.name = L"Grid";
    body.faces.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        std::vector<float>& t = body.faces[static_cast<size_t>(y)].triangles;
        t.reserve(static_cast<size_t>(w) * 18);
        const float y0 = static_cast<float>(y), y1 = static_cast<float>(y + 1);
        for (int x = 0; x < w; ++x) {
            const float x0 = static_cast<float>(x), x1 = static_cast<float>(x + 1);
            const float quad[18] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0};
            t.insert(t.end(), quad, quad + 18);
        }
    }
    model->bodies.push_back(std::move(body));
    return model;
}

int RunGrid(long long requested)
{
    // W = 2H squares: n = 2 W H = 4 H^2.
    const int h = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(requested) / 4.0))));
    const int w = static_cast<int>(std::max(1LL, requested / (2LL * h)));
    const long long n = 2LL * w * h;

    CComPtr<IHostApp> app;
    if (FAILED(hostsim::CreateHostApp(&app)) || !app) {
        std::printf("no host\n");
        return 1;
    }
    CComPtr<IHostModelDoc> doc;
    if (FAILED(hostsim::OpenDocument(app, GridPart(w, h), &doc)) || !doc) {
        std::printf("no document\n");
        return 1;
    }
    CComQIPtr<IHostPartDoc> part(doc.p);
    CComPtr<IHostBodyEnum> bodies;
    CComPtr<IHostBody> body;
    if (!part || part->EnumBodies(0, VARIANT_TRUE, &bodies) != S_OK || !bodies ||
        bodies->Next(1, &body, nullptr) != S_OK || !body) {
        std::printf("no body\n");
        return 1;
    }

    const PROCESS_MEMORY_COUNTERS before = Memory();
    ON_Mesh mesh;
    const long long allocationsBefore = g_allocations.load();
    const double t0 = bench::Seconds();
    const int result = TVRSWON::GetMeshFromBody(body, mesh);
    const double t1 = bench::Seconds();
    const long long allocations = g_allocations.load() - allocationsBefore;
    const PROCESS_MEMORY_COUNTERS after = Memory();

    const double nlogn = static_cast<double>(n) * std::log2(static_cast<double>(n));
    std::printf("triangles %lld (grid %d x %d, %d faces)\n", n, w, h, h);
    std::printf("result %d vertices %d faces %d\n", result, mesh.m_V.Count(), mesh.m_F.Count());
    std::printf("get_mesh_s %.3f\n", t1 - t0);
    std::printf("ns_per_triangle %.1f\n", (t1 - t0) * 1e9 / static_cast<double>(n));
    std::printf("ns_per_nlog2n %.3f\n", (t1 - t0) * 1e9 / nlogn);
    std::printf("working_set_before_mb %.1f\n", Mb(before.WorkingSetSize));
    std::printf("peak_working_set_mb %.1f\n", Mb(after.PeakWorkingSetSize));
    std::printf("peak_growth_during_call_mb %.1f\n", Mb(after.PeakWorkingSetSize - before.WorkingSetSize));
    std::printf("allocations %lld per_triangle %.2f\n", allocations,
                static_cast<double>(allocations) / static_cast<double>(n));

    // Where the time goes: the same steps again, timed one by one on the calling thread (host
    // reads, the one-triangle test and append of every triangle into reserved room, the
    // combination of identical vertices, the validity test).
    double readS = 0, addS = 0;
    ON_Mesh work;
    {
        CComPtr<IHostFace> face;
        body->GetStartFace(&face);
        while (face) {
            long count = 0;
            double a = bench::Seconds();
            face->CountTessellationTriangles(&count);
            std::vector<float> buffer(static_cast<size_t>(count) * 9);
            face->ReadTessellationTriangles(VARIANT_FALSE, buffer.data());
            double b = bench::Seconds();
            // Room for the face's triangles, grown by half as the extraction grows it.
            auto reserve = [](auto& array, size_t needed) {
                const size_t grown = static_cast<size_t>(array.Capacity()) * 3 / 2;
                if (needed > static_cast<size_t>(array.Capacity()))
                    array.Reserve(needed > grown ? needed : grown);
            };
            reserve(work.m_V, static_cast<size_t>(work.m_V.Count()) + 3 * static_cast<size_t>(count));
            reserve(work.m_F, static_cast<size_t>(work.m_F.Count()) + static_cast<size_t>(count));
            for (long t = 0; t < count; ++t) {
                const float* v = &buffer[static_cast<size_t>(t) * 9];
                TVRSWON::AddTriangleToMesh(work, ON_3dPoint(v[0], v[1], v[2]), ON_3dPoint(v[3], v[4], v[5]),
                                           ON_3dPoint(v[6], v[7], v[8]));
            }
            double c = bench::Seconds();
            readS += b - a;
            addS += c - b;
            CComPtr<IHostFace> next;
            face->GetFollowingFace(&next);
            face = std::move(next);
        }
    }
    const double c0 = bench::Seconds();
    work.CombineIdenticalVertices(true, true);
    const double c1 = bench::Seconds();
    const bool valid = work.IsValid();
    const double c2 = bench::Seconds();
    std::printf("breakdown_s host_reads %.3f add_triangles %.3f combine %.3f is_valid %.3f (%s)\n", readS, addS,
                c1 - c0, c2 - c1, valid ? "valid" : "invalid");
    return result == 1 ? 0 : 1;
}

// What one AddTriangleToMesh step allocates, piece by piece, on a target that already holds
// many triangles (so that its own array growth is rare).
int RunOneTriangle()
{
    ON_Mesh target;
    for (int i = 0; i < 100000; ++i)
        TVRSWON::AddTriangleToMesh(target, ON_3dPoint(i, 0, 0), ON_3dPoint(i + 1, 0, 0), ON_3dPoint(i, 1, 0));

    long long mark = g_allocations.load();
    auto step = [&mark](const char* what) {
        const long long now = g_allocations.load();
        std::printf("  %-44s %lld\n", what, now - mark);
        mark = now;
    };
    {
        ON_Mesh triangle(1, 3, false, false);
        step("ON_Mesh(1, 3, false, false)");
        triangle.SetVertex(0, ON_3dPoint(0, 0, 1));
        triangle.SetVertex(1, ON_3dPoint(1, 0, 1));
        triangle.SetVertex(2, ON_3dPoint(0, 1, 1));
        step("SetVertex x3");
        triangle.SetTriangle(0, 0, 1, 2);
        step("SetTriangle");
        const bool valid = triangle.Topology().IsValid();
        step(valid ? "Topology().IsValid() (valid)" : "Topology().IsValid() (NOT valid)");
        target.Append(triangle);
        step("Append to a large mesh");
    }
    step("destruction");

    const int count = 100000;
    const long long before = g_allocations.load();
    for (int i = 0; i < count; ++i)
        TVRSWON::AddTriangleToMesh(target, ON_3dPoint(i, 2, 0), ON_3dPoint(i + 1, 2, 0), ON_3dPoint(i, 3, 0));
    std::printf("AddTriangleToMesh: %.2f allocations per call over %d calls\n",
                static_cast<double>(g_allocations.load() - before) / count, count);

    // Time per triangle of the cumulative steps: build the one-triangle mesh; and test its
    // topology; and append it (the whole AddTriangleToMesh).
    const int reps = 1000000;
    double buildS = 0, topologyS = 0, appendS = 0;
    {
        double t0 = bench::Seconds();
        for (int i = 0; i < reps; ++i) {
            ON_Mesh triangle(1, 3, false, false);
            triangle.SetVertex(0, ON_3fPoint(i, 4, 0));
            triangle.SetVertex(1, ON_3fPoint(i + 1, 4, 0));
            triangle.SetVertex(2, ON_3fPoint(i, 5, 0));
            triangle.SetTriangle(0, 0, 1, 2);
        }
        buildS = bench::Seconds() - t0;
        t0 = bench::Seconds();
        int valid = 0;
        for (int i = 0; i < reps; ++i) {
            ON_Mesh triangle(1, 3, false, false);
            triangle.SetVertex(0, ON_3fPoint(i, 4, 0));
            triangle.SetVertex(1, ON_3fPoint(i + 1, 4, 0));
            triangle.SetVertex(2, ON_3fPoint(i, 5, 0));
            triangle.SetTriangle(0, 0, 1, 2);
            valid += triangle.Topology().IsValid() ? 1 : 0;
        }
        topologyS = bench::Seconds() - t0;
        ON_Mesh big;
        t0 = bench::Seconds();
        for (int i = 0; i < reps; ++i)
            TVRSWON::AddTriangleToMesh(big, ON_3dPoint(i, 4, 0), ON_3dPoint(i + 1, 4, 0), ON_3dPoint(i, 5, 0));
        appendS = bench::Seconds() - t0;
        std::printf("ns per triangle: build %.0f, build+topology %.0f (valid %d), AddTriangleToMesh %.0f\n",
                    buildS * 1e9 / reps, topologyS * 1e9 / reps, valid, appendS * 1e9 / reps);
    }
    // The C heap alone: as many malloc/free pairs as one triangle makes.
    {
        const double t0 = bench::Seconds();
        for (int i = 0; i < reps; ++i) {
            void* p[8];
            for (int k = 0; k < 8; ++k)
                p[k] = std::malloc(static_cast<size_t>(24 + 8 * k));
            for (int k = 0; k < 8; ++k)
                std::free(p[k]);
        }
        std::printf("ns for 8 malloc/free pairs: %.0f\n", (bench::Seconds() - t0) * 1e9 / reps);
    }
    return 0;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: bridge_bench <triangles> | one-triangle\n");
        return 2;
    }
    if (std::wstring(argv[1]) == L"one-triangle")
        return RunOneTriangle();
    return RunGrid(_wtoi64(argv[1]));
}
