// TVRSWON::AddMeshEdgeLines on a grid mesh of n triangles (shared corners): the time of a call
// that builds the mesh topology, the topology build alone, and a call on a mesh whose topology
// already exists, against the host simulator and against a document that only counts lines
// (the bridge's own share of the time).
//   mesh_edges_bench.exe <triangles>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "TVRSWON.h"
#include "bench_support.h"
#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace
{

// A document that takes every line and only counts it.
class CountingDoc : public IHostModelDoc
{
public:
    long long lines = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateSketchLine(double, double, double, double, double, double, IUnknown** e) override
    {
        *e = nullptr;
        ++lines;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTitle(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLengthUnit(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetLengthUnit(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMeshingQuality(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMeshingQuality(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveConfiguration(IHostConfiguration**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCopyAs(BSTR, LONG, VARIANT_BOOL, VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSketchPoint(double, double, double, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSketchSpline(LONG, const double*, IUnknown**) override { return E_NOTIMPL; }
};

struct Timing {
    double firstCall = 0;      // topology built inside the call
    double topologyBuild = 0;  // the build alone, on a fresh copy
    double secondCall = 0;     // topology already there
    bool builtByFirstCall = false;
    bool keptForSecondCall = false;
};

Timing Measure(IHostModelDoc* doc, const ON_Mesh& grid, const std::function<void()>& betweenRuns)
{
    Timing t;
    ON_Mesh mesh = grid;  // a copy carries no topology
    const bool before = mesh.TopologyExists();
    double a = bench::Seconds();
    TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0);
    double b = bench::Seconds();
    t.firstCall = b - a;
    t.builtByFirstCall = !before && mesh.TopologyExists();
    const ON_MeshTopologyEdge* edges = mesh.Topology().m_tope.Array();

    betweenRuns();
    a = bench::Seconds();
    TVRSWON::AddMeshEdgeLines(doc, mesh, 1.0, 0);
    b = bench::Seconds();
    t.secondCall = b - a;
    t.keptForSecondCall = mesh.TopologyExists() && mesh.Topology().m_tope.Array() == edges;

    ON_Mesh fresh = grid;
    a = bench::Seconds();
    fresh.Topology();
    b = bench::Seconds();
    t.topologyBuild = b - a;
    return t;
}

void Print(const char* host, const Timing& t)
{
    std::printf("%s first_call_s %.3f second_call_s %.3f first_minus_second_s %.3f topology_build_alone_s %.3f\n",
                host, t.firstCall, t.secondCall, t.firstCall - t.secondCall, t.topologyBuild);
    std::printf("%s topology_built_by_first_call %s kept_for_second_call %s\n", host,
                t.builtByFirstCall ? "yes" : "no", t.keptForSecondCall ? "yes" : "no");
}
}

int wmain(int argc, wchar_t** argv)
{
    const long long requested = argc > 1 ? _wtoi64(argv[1]) : 1000000;
    // W = 2H squares: n = 2 W H = 4 H^2.
    const int h = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(requested) / 4.0))));
    const int w = static_cast<int>(std::max(1LL, requested / (2LL * h)));
    const ON_Mesh grid = bench::GridMesh(w, h);
    const int edges = grid.Topology().TopEdgeCount();
    std::printf("triangles %d (grid %d x %d) vertices %d edges %d\n", grid.m_F.Count(), w, h, grid.m_V.Count(),
                edges);

    CountingDoc counting;
    Print("counting_doc", Measure(&counting, grid, [] {}));
    std::printf("counting_doc lines %lld (two calls)\n", counting.lines);

    CComPtr<IHostApp> app;
    if (FAILED(hostsim::CreateHostApp(&app))) {
        std::printf("no simulator\n");
        return 1;
    }
    // A warm-up document takes the same lines first, so that both measured calls find the
    // simulator's memory already grown once (the first growth is page faults, not the bridge).
    {
        CComPtr<IHostModelDoc> warm;
        ON_Mesh mesh = grid;
        if (FAILED(hostsim::OpenDocument(app, std::make_shared<hostsim::Model>(), &warm)) || !warm) {
            std::printf("no simulator document\n");
            return 1;
        }
        TVRSWON::AddMeshEdgeLines(warm, mesh, 1.0, 0);
        TVRSWON::AddMeshEdgeLines(warm, mesh, 1.0, 0);
        hostsim::ClearCallLog();
    }
    hostsim::CloseAllDocuments(app);
    CComPtr<IHostModelDoc> doc;
    if (FAILED(hostsim::OpenDocument(app, std::make_shared<hostsim::Model>(), &doc)) || !doc) {
        std::printf("no simulator document\n");
        return 1;
    }
    const Timing simulated = Measure(doc, grid, [] { hostsim::ClearCallLog(); });
    const size_t lines = hostsim::SketchEntities(doc).size();
    Print("simulator", simulated);
    std::printf("simulator sketch_lines %zu (two calls)\n", lines);
    return lines == 2u * static_cast<size_t>(edges) ? 0 : 1;
}
