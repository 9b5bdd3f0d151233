// BuildSolidFromMesh on one mesh of n triangles in a simulated part: a W x H grid of squares,
// two triangles each, gently curved so that neighbouring faces differ (open), or the same grid
// wrapped round a torus (closed). Prints the time (QueryPerformanceCounter) of the whole call and
// the faces the host received, then the time the simulator takes to make the built body's faces
// from them (tessellated and knitted into one shell, as when the faces are first read).
//   solid_bench.exe <triangles> <showProgress 0|1> [closed 0|1]
#include <windows.h>

#include <cmath>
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

// To a 64th: short numbers in the host's call log, as the grid's are.
float Rounded(double value) { return static_cast<float>(std::round(value * 64) / 64); }

// The W x H grid wrapped round a torus (W around the axis, H around the tube): closed, every
// edge in two triangles.
ON_Mesh TorusMesh(int w, int h)
{
    const double pi = 3.14159265358979323846, major = 100.0, minor = 30.0;
    ON_Mesh mesh;
    mesh.m_V.Reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = 2 * pi * x / w, b = 2 * pi * y / h, r = major + minor * std::cos(b);
            mesh.m_V.Append(ON_3fPoint(Rounded(r * std::cos(a)), Rounded(r * std::sin(a)), Rounded(minor * std::sin(b))));
        }
    mesh.m_F.Reserve(2 * static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = y * w + x, b = y * w + (x + 1) % w, c = ((y + 1) % h) * w + (x + 1) % w,
                      d = ((y + 1) % h) * w + x;
            const ON_MeshFace f1 = {{a, b, c, c}};
            const ON_MeshFace f2 = {{a, c, d, d}};
            mesh.m_F.Append(f1);
            mesh.m_F.Append(f2);
        }
    return mesh;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const long requested = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
    const int showProgress = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 0;
    const int closed = argc > 3 ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 0;
    const int w = 250;
    const int h = static_cast<int>((requested / 2 + w - 1) / w);
    const ON_Mesh mesh = closed ? TorusMesh(w, h) : bench::GridMesh(w, h, &Waves);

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

    const auto bodies = hostsim::TemporaryBodies(doc);
    std::printf("triangles %d\n", mesh.m_F.Count());
    std::printf("show_progress %d\n", showProgress);
    std::printf("result %d\n", result);
    std::printf("faces_received %zu\n", bodies.empty() ? size_t(0) : bodies[0].polygons.size());
    std::printf("build_s %.3f\n", elapsed);
    std::printf("per_face_us %.2f\n", elapsed * 1e6 / mesh.m_F.Count());
    if (!bodies.empty()) {
        const double facesStart = bench::Seconds();
        const std::vector<hostsim::Face> faces = hostsim::TessellateBuiltBody(bodies[0], 50);
        const double facesElapsed = bench::Seconds() - facesStart;
        size_t triangles = 0;
        for (const auto& face : faces)
            triangles += face.triangles.size() / 9;
        std::printf("closed %d\n", closed);
        std::printf("faces_triangles %zu\n", triangles);
        std::printf("faces_s %.3f\n", facesElapsed);
    }
    hostsim::CloseAllDocuments(app);
    return result ? 0 : 2;
}
