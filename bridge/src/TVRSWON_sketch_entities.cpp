// Sketch entities from openNURBS geometry: points, lines, polylines, splines and mesh edges.
#include <new>
#include <vector>

#include "TVRGUI.h"
#include "TVRSWON.h"
#include "atlmfc/comptr.h"

namespace
{
// One sketch point; the entity the host hands back is released at once.
HRESULT CreatePoint(IHostModelDoc* model, const ON_3dPoint& p, double scale)
{
    CComPtr<IUnknown> entity;
    return model->CreateSketchPoint(p.x * scale, p.y * scale, p.z * scale, &entity);
}

HRESULT CreateLine(IHostModelDoc* model, const ON_3dPoint& from, const ON_3dPoint& to, double scale)
{
    CComPtr<IUnknown> entity;
    return model->CreateSketchLine(from.x * scale, from.y * scale, from.z * scale, to.x * scale, to.y * scale,
                                   to.z * scale, &entity);
}

// The progress protocol of the builders that create many entities: the window object lives
// for the whole call; only with `show` set is it sized, started, stepped and ended.
class BuilderProgress
{
public:
    BuilderProgress(const wchar_t* title, int show) : m_window(title, L"", 0.0, 100.0, nullptr), m_show(show != 0)
    {
    }
    void Start(int items)
    {
        if (!m_show)
            return;
        m_window.SetMax(static_cast<double>(items));
        m_window.StartProgress();
    }
    void Step()
    {
        if (m_show)
            m_window.StepIt(1.0);
    }
    void End()
    {
        if (m_show)
            m_window.EndProgress();
    }

private:
    TVRProgress m_window;
    bool m_show;
};

// The first mesh vertex of a topological vertex, or false when the topology does not lead
// to a vertex of the mesh (a topology out of step with the mesh).
bool TopVertexPoint(const ON_Mesh& mesh, const ON_MeshTopology& top, int topvi, ON_3dPoint& point)
{
    if (topvi < 0 || topvi >= top.m_topv.Count())
        return false;
    const ON_MeshTopologyVertex& v = top.m_topv[topvi];
    if (v.m_v_count <= 0 || !v.m_vi)
        return false;
    const int vi = v.m_vi[0];
    if (vi < 0 || vi >= mesh.m_V.Count())
        return false;
    point = ON_3dPoint(mesh.m_V[vi]);
    return true;
}
}

int TVRSWON::AddSketchPoint(IHostModelDoc* model, const ON_3dPoint& point, double scale)
{
    if (!model)
        return E_POINTER;
    return CreatePoint(model, point, scale);
}

int TVRSWON::AddSketchLine(IHostModelDoc* model, const ON_Line& line, double scale)
{
    if (!model)
        return 0;
    return CreateLine(model, line.from, line.to, scale) == 0 ? 1 : 0;
}

int TVRSWON::AddSketchPoints(IHostModelDoc* model, const ON_3dPointArray& points, double scale, int showProgress)
{
    BuilderProgress progress(L"Creating points", showProgress);
    const int count = points.Count();
    progress.Start(count);
    for (int i = 0; i < count; ++i) {
        progress.Step();
        if (model)
            CreatePoint(model, points[i], scale);
    }
    progress.End();
    return 1;
}

int TVRSWON::AddSketchPolyline(IHostModelDoc* model, const ON_3dPointArray& points, double scale)
{
    for (int i = 0; i + 1 < points.Count(); ++i) {
        if (!model || CreateLine(model, points[i], points[i + 1], scale) != 0)
            return 0;
    }
    return 1;
}

int TVRSWON::AddSketchSpline(IHostModelDoc* model, const ON_3dPointArray& points, double scale)
{
    if (!model)
        return 0;
    const int count = points.Count();
    std::vector<double> coordinates;
    try {
        coordinates.reserve(3 * static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        // No room for the host's copy of the points: no spline, as when the host refuses one.
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        coordinates.push_back(points[i].x * scale);
        coordinates.push_back(points[i].y * scale);
        coordinates.push_back(points[i].z * scale);
    }
    // An empty list still reaches the host as an array (of no numbers), not as no array.
    double none = 0.0;
    CComPtr<IUnknown> entity;
    return model->CreateSketchSpline(count, count > 0 ? coordinates.data() : &none, &entity) == 0 ? 1 : 0;
}

int TVRSWON::AddMeshEdgeLines(IHostModelDoc* model, const ON_Mesh& mesh, double scale, int showProgress)
{
    try {
        BuilderProgress progress(L"Creating mesh", showProgress);
        // Built on first use and kept with the mesh; faces that name vertices the mesh does not
        // have give no edges.
        const ON_MeshTopology& top = mesh.Topology();
        const int edgeCount = top.m_tope.Count();
        progress.Start(edgeCount);
        for (int e = 0; e < edgeCount; ++e) {
            progress.Step();
            const ON_MeshTopologyEdge& edge = top.m_tope[e];
            ON_3dPoint from, to;
            if (model && TopVertexPoint(mesh, top, edge.m_topvi[0], from)
                && TopVertexPoint(mesh, top, edge.m_topvi[1], to))
                CreateLine(model, from, to, scale);
        }
        progress.End();
    } catch (const std::bad_alloc&) {
        // A topology that does not fit in memory: the lines made so far stay, as after a
        // refusal of the host, and the caller learns that the edges were not all made.
        return 0;
    }
    return 1;
}

int TVRSWON::AddMeshArrayEdgeLines(IHostModelDoc* model, const ON_ClassArray<ON_Mesh>& meshes, double scale,
                                   int showProgress)
{
    try {
        BuilderProgress progress(L"Creating meshes", showProgress);
        const int count = meshes.Count();
        progress.Start(count);
        for (int i = 0; i < count; ++i) {
            progress.Step();
            if (!AddMeshEdgeLines(model, meshes[i], scale, 0))
                return 0;
        }
        progress.End();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
