// BuildSolidFromMesh on one mesh of n triangles in a simulated part: a grid (a W x H grid of
// squares, two triangles each, gently curved so that neighbouring faces differ; its
// coordinates are short numbers) or a torus with jittered angles and radii (coordinates that
// take up to 17 digits, so that every logged host call is long). Prints the time
// (QueryPerformanceCounter) of the whole call, the faces the host received and the process's
// peak working set by the end of the call; then the time the simulator takes to make the built
// body's faces from what it received.
//   solid_bench.exe <triangles> <showProgress 0|1> [grid|torus]
#include <windows.h>
#include <psapi.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TVRSWON.h"
#include "bench_support.h"
#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace
{
// A gentle height field, so that the faces do not all share one plane.
float Waves(int x, int y) { return static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.05)); }

// A value in [-1, 1) that depends only on i and j (the same on every run).
double Jitter(uint32_t i, uint32_t j, uint32_t salt)
{
    uint32_t h = i * 0x9E3779B1u ^ (j + salt * 0x85EBCA77u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<double>(h) / 2147483648.0 - 1.0;
}

// A closed torus of `around` x `across` quads, two triangles each, neighbours sharing vertices;
// every vertex's two angles (by up to a third of a step) and its two radii are jittered.
ON_Mesh TorusMesh(int around, int across)
{
    const double pi = 3.14159265358979323846;
    ON_Mesh mesh;
    mesh.m_V.Reserve(static_cast<size_t>(around) * static_cast<size_t>(across));
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const double u = 2 * pi * (i + Jitter(i, j, 1) / 3) / around;
            const double v = 2 * pi * (j + Jitter(i, j, 2) / 3) / across;
            const double major = 10.0 + 0.05 * Jitter(i, j, 3);
            const double minor = 3.0 + 0.05 * Jitter(i, j, 4);
            const double ring = major + minor * std::cos(v);
            mesh.m_V.Append(ON_3fPoint(static_cast<float>(ring * std::cos(u)), static_cast<float>(ring * std::sin(u)),
                                       static_cast<float>(minor * std::sin(v))));
        }
    }
    mesh.m_F.Reserve(2 * static_cast<size_t>(around) * static_cast<size_t>(across));
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const int a = i * across + j, b = ((i + 1) % around) * across + j;
            const int c = ((i + 1) % around) * across + (j + 1) % across, d = i * across + (j + 1) % across;
            const ON_MeshFace f1 = {{a, b, c, c}};
            const ON_MeshFace f2 = {{a, c, d, d}};
            mesh.m_F.Append(f1);
            mesh.m_F.Append(f2);
        }
    }
    return mesh;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const long requested = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
    const int showProgress = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 0;
    const std::wstring shape = argc > 3 ? argv[3] : L"grid";
    if (shape != L"grid" && shape != L"torus") {
        std::printf("unknown shape (grid or torus)\n");
        return 1;
    }
    const int w = 250;
    const int h = static_cast<int>((requested / 2 + w - 1) / w);
    const ON_Mesh mesh = shape == L"torus" ? TorusMesh(h, w) : bench::GridMesh(w, h, &Waves);

    CComPtr<IHostApp> app;
    if (hostsim::CreateHostApp(&app) != S_OK)
        return 1;
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Part;
    CComPtr<IHostModelDoc> doc;
    if (hostsim::OpenDocument(app, model, &doc) != S_OK)
        return 1;
    CComPtr<IHostPartDoc> part;
    if (doc.QueryInterface(&part) != S_OK)
        return 1;

    hostsim::ClearCallLog();
    const double start = bench::Seconds();
    const int result = TVRSWON::BuildSolidFromMesh(part, mesh, 1.0, showProgress);
    const double elapsed = bench::Seconds() - start;

    // The peak of the build, before the bodies' records are copied out below.
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

    const auto bodies = hostsim::TemporaryBodies(doc);
    std::printf("shape %ls\n", shape.c_str());
    std::printf("triangles %d\n", mesh.m_F.Count());
    std::printf("show_progress %d\n", showProgress);
    std::printf("result %d\n", result);
    std::printf("faces_received %zu\n", bodies.empty() ? size_t(0) : bodies[0].polygons.size());
    std::printf("build_s %.3f\n", elapsed);
    std::printf("per_face_us %.2f\n", elapsed * 1e6 / mesh.m_F.Count());
    std::printf("peak_working_set_mb %.1f\n", static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    if (!bodies.empty()) {
        // What the simulator does when the built body's faces are first read: tessellated and
        // knitted into one shell (the grid is open, the torus closed).
        const double facesStart = bench::Seconds();
        const std::vector<hostsim::Face> faces = hostsim::TessellateBuiltBody(bodies[0], 50);
        const double facesElapsed = bench::Seconds() - facesStart;
        size_t triangles = 0;
        for (const auto& face : faces)
            triangles += face.triangles.size() / 9;
        std::printf("faces_triangles %zu\n", triangles);
        std::printf("faces_s %.3f\n", facesElapsed);
    }
    hostsim::CloseAllDocuments(app);
    return result ? 0 : 2;
}
