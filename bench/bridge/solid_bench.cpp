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
#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace
{
double Seconds()
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

ON_Mesh GridMesh(int w, int h)
{
    ON_Mesh mesh;
    mesh.m_V.Reserve(static_cast<size_t>(w + 1) * (h + 1));
    mesh.m_F.Reserve(static_cast<size_t>(w) * h * 2);
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
            mesh.m_V.Append(ON_3fPoint(static_cast<float>(i), static_cast<float>(j),
                                       static_cast<float>(std::sin(i * 0.05) * std::cos(j * 0.05))));
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int a = j * (w + 1) + i, b = a + 1, c = a + w + 2, d = a + w + 1;
            ON_MeshFace f1, f2;
            f1.vi[0] = a, f1.vi[1] = b, f1.vi[2] = c, f1.vi[3] = c;
            f2.vi[0] = a, f2.vi[1] = c, f2.vi[2] = d, f2.vi[3] = d;
            mesh.m_F.Append(f1);
            mesh.m_F.Append(f2);
        }
    }
    return mesh;
}
}

int wmain(int argc, wchar_t** argv)
{
    const long requested = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
    const int showProgress = argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 0;
    const int w = 250;
    const int h = static_cast<int>((requested / 2 + w - 1) / w);
    const ON_Mesh mesh = GridMesh(w, h);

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
    const double start = Seconds();
    const int result = TVRSWON::BuildSolidFromMesh(part, mesh, 1.0, showProgress);
    const double elapsed = Seconds() - start;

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
