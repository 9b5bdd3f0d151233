// The geometry bridge: turns the host's active part or assembly into openNURBS meshes.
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

    // The text of the last failure of any function of this class.
    static CString GetLastErrorText();
    static void SetLastErrorText(const CString& text);

    static CString m_strLastError;
};
