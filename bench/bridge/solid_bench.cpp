// BuildSolidFromMesh on one grid mesh of n triangles (a W x H grid of squares, two triangles
// each, gently curved so that neighbouring faces differ) in a simulated part. Prints the
// time (QueryPerformanceCounter) of the whole call and the faces the host received.
//   solid_bench.exe <triangles> <showProgress 0|1>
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
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const long requested = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
    const int showProgress = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 0;
    const int w = 250;
    const int h = static_cast<int>((requested / 2 + w - 1) / w);
    const ON_Mesh mesh = bench::GridMesh(w, h, &Waves);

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
    hostsim::CloseAllDocuments(app);
    return result ? 0 : 2;
}
