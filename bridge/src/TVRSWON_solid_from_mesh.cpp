// A body of a host part from the faces of a mesh, one planar polygon each.
#include <optional>

#include "TVRGUI.h"
#include "TVRSWON_internal.h"

namespace
{
constexpr int MaxFaceCorners = 4;

// Every index of the face (the repeated third one of a triangle included) names a vertex.
bool FaceInMesh(const ON_MeshFace& face, int vertexCount)
{
    for (int corner = 0; corner < MaxFaceCorners; ++corner)
        if (face.vi[corner] < 0 || face.vi[corner] >= vertexCount)
            return false;
    return true;
}

ON_3dPoint Vertex(const ON_Mesh& mesh, int index)
{
    return ON_3dPoint(mesh.m_V[index]);
}
}

int TVRSWON::BuildSolidFromMesh(IHostPartDoc* part, const ON_Mesh& mesh, double scale, int showProgress)
{
    // Declared first so that it goes last: the body is released before the window goes.
    std::optional<TVRProgress> progress;
    CComPtr<IHostBody> body;
    if (!part || part->CreateTemporaryBody(&body) != S_OK || !body) {
        SetLastErrorText(L"Unable to create new body");
        return 0;
    }

    progress.emplace(L"Creating solid", L"", 0.0, 100.0, nullptr);
    const int faceCount = mesh.m_F.Count();
    if (showProgress) {
        progress->SetMax(static_cast<double>(faceCount));
        progress->StartProgress();
    }

    const int vertexCount = mesh.m_V.Count();
    for (int f = 0; f < faceCount; ++f) {
        if (showProgress)
            progress->StepIt(1.0);
        const ON_MeshFace& face = mesh.m_F[f];
        // A face that names a vertex the mesh does not have is left out.
        if (!FaceInMesh(face, vertexCount))
            continue;

        const int corners = face.IsTriangle() ? 3 : 4;
        double points[3 * MaxFaceCorners] = {};
        for (int c = 0; c < corners; ++c) {
            const ON_3dPoint p = Vertex(mesh, face.vi[c]);
            points[3 * c] = p.x * scale;
            points[3 * c + 1] = p.y * scale;
            points[3 * c + 2] = p.z * scale;
        }
        // From the unscaled corners 0, 1 and 2 (zero when they are collinear).
        const ON_3dVector n =
            ON_TriangleNormal(Vertex(mesh, face.vi[0]), Vertex(mesh, face.vi[1]), Vertex(mesh, face.vi[2]));
        const double normal[3] = {n.x, n.y, n.z};
        // A face the host refuses is left out; the others still count.
        body->AddPlanarPolygonFace(corners, points, normal);
    }

    if (showProgress)
        progress->SetStatus(L"Creating body from surfaces. This may take several minutes...");

    int result = 1;
    long built = 0;
    if (body->BuildFromSurfaces(&built) != S_OK) {
        SetLastErrorText(L"Unable to create body from surfaces");
        result = 0;
    }
    if (showProgress)
        progress->EndProgress();
    return result;
}
