// The geometry bridge: turns the host's active part or assembly into openNURBS meshes, builds
// sketch entities, surfaces and bodies from openNURBS geometry, and reads sketch curves back.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "hostapi.h"
#include "opennurbs.h"
#include "atlmfc/cstring.h"

// Static members only; never instantiated.
class TVRSWON
{
public:
    TVRSWON() = delete;

    // Mesh extraction: one mesh per body, each with one vertex colour entry.
    static BOOL GetActiveDocumentMeshes(IHostApp* app, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names);
    static BOOL GetDocumentMeshes(IHostModelDoc* doc, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names);
    static BOOL GetPartMeshes(IHostPartDoc* part, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names,
                              VARIANT_BOOL visibleOnly);
    static BOOL GetAssemblyMeshes(IHostModelDoc* doc, IHostAssemblyDoc* assembly, ON_ClassArray<ON_Mesh>& meshes,
                                  CStringArray* names);
    static int GetComponentTreeMeshes(IHostComponent* comp, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names);
    static BOOL GetComponentMeshes(IHostComponent* comp, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names);

    // Tessellation of one body: 1 when the body gave a valid mesh (which replaces `mesh`), else 0.
    static int GetMeshFromBody(IHostBody* body, ON_Mesh& mesh);
    // Appends the triangle a, b, c when its corners are three distinct points.
    static BOOL AddTriangleToMesh(ON_Mesh& mesh, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c);

    // Sketch entities from openNURBS geometry; every coordinate is multiplied by `scale`.
    // No last-error text: the result alone tells.
    // The host's result code as it came (0 when the point was created).
    static int AddSketchPoint(IHostModelDoc* model, const ON_3dPoint& point, double scale);
    static int AddSketchLine(IHostModelDoc* model, const ON_Line& line, double scale);
    static int AddSketchPoints(IHostModelDoc* model, const ON_3dPointArray& points, double scale, int showProgress);
    static int AddSketchPolyline(IHostModelDoc* model, const ON_3dPointArray& points, double scale);
    static int AddSketchSpline(IHostModelDoc* model, const ON_3dPointArray& points, double scale);
    static int AddMeshEdgeLines(IHostModelDoc* model, const ON_Mesh& mesh, double scale, int showProgress);
    static int AddMeshArrayEdgeLines(IHostModelDoc* model, const ON_ClassArray<ON_Mesh>& meshes, double scale,
                                     int showProgress);

    // Sketch curves into openNURBS geometry, as the host gives them (no scale).
    static int ReadSketchLines(IHostSketch* sketch, ON_ClassArray<ON_Line>& lines);
    static int ReadSketchSplines(IHostSketch* sketch, ON_ClassArray<ON_NurbsCurve>& curves);
    static int ReadSketchPolylines(IHostSketch* sketch, ON_ClassArray<ON_Polyline>& polylines);
    // Walks the owner's chain of items, querying each; always 1.
    static int WalkItemChain(IHostChainOwner* owner);

    // Host surfaces of a temporary body; coordinates times `scale`, knots, parameters and
    // normals unscaled.
    static int CreateHostNurbsSurface(IHostBody* tempBody, IHostSurface** surface, const ON_NurbsSurface& srf,
                                      double scale);
    static int CreateHostPlaneSurface(IHostBody* tempBody, IHostSurface** surface, const ON_PlaneSurface& srf,
                                      double scale);
    static int AddTrimLoopToSurface(IHostSurface** surface, const ON_ClassArray<ON_NurbsCurve>& loop, double scale);
    static int AddSurfaceToBody(IHostBody* tempBody, const ON_Surface& srf, const ON_ClassArray<ON_NurbsCurve>& loop,
                                double scale);

    // A body of the part from the mesh's faces, one planar face each.
    static int BuildSolidFromMesh(IHostPartDoc* part, const ON_Mesh& mesh, double scale, int showProgress);

    // A body from one surface, closed into a slab below it when the thickness is above zero.
    static int BuildBodyFromSurface(IHostPartDoc* part, const ON_Surface& srf, double thickness, int flatBottom,
                                    double scale);
    static int AddThicknessFaces(IHostBody* tempBody, const ON_Surface& srf, double thickness, int flatBottom,
                                 double scale);

    // The text of the last failure of any function of this class.
    static CString GetLastErrorText();
    static void SetLastErrorText(const CString& text);

    static CString m_strLastError;
};
