#include "Writer3DS.h"

#include "MaterialTable.h"
#include "ObjectSplitter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace kv3ds {

namespace {

constexpr uint16_t kFaceFlags = 0x7;  // all three edges visible
constexpr uint16_t kPhongShading = 3;

std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// A mesh with fewer than 3 points or no face holds nothing a 3D Studio object can show.
bool IsEmpty(const ON_Mesh& mesh) { return mesh.m_V.Count() < 3 || mesh.m_F.Count() == 0; }

bool CheckMesh(const ON_Mesh& mesh, int index, int count, std::wstring& error)
{
    char text[200];
    const int vertexCount = mesh.m_V.Count();
    for (int i = 0; i < vertexCount; ++i) {
        const ON_3fPoint& p = mesh.m_V[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            std::snprintf(text, sizeof text,
                          "Mesh %d of %d cannot be written: vertex %d has a coordinate that is not a "
                          "finite number.",
                          index + 1, count, i);
            error = Widen(text);
            return false;
        }
    }
    const int faceCount = mesh.m_F.Count();
    for (int i = 0; i < faceCount; ++i) {
        const ON_MeshFace& f = mesh.m_F[i];
        for (int k = 0; k < 4; ++k) {
            if (f.vi[k] < 0 || f.vi[k] >= vertexCount) {
                std::snprintf(text, sizeof text,
                              "Mesh %d of %d cannot be written: face %d refers to vertex %d, but the "
                              "mesh has %d vertices.",
                              index + 1, count, i, f.vi[k], vertexCount);
                error = Widen(text);
                return false;
            }
        }
    }
    return true;
}

void WriteColour(ChunkWriter& w, uint16_t id, const Material& m)
{
    ChunkScope chunk(w, id);
    for (uint16_t kind : {kColor24, kLinColor24}) {
        ChunkScope colour(w, kind);
        w.U8(m.red);
        w.U8(m.green);
        w.U8(m.blue);
    }
}

void WriteMaterial(ChunkWriter& w, const Material& m)
{
    ChunkScope material(w, kMaterial);
    {
        ChunkScope name(w, kMatName);
        w.String(m.name);
    }
    WriteColour(w, kMatAmbient, m);
    WriteColour(w, kMatDiffuse, m);
    WriteColour(w, kMatSpecular, m);
    {
        ChunkScope transparency(w, kMatTransparency);
        ChunkScope percent(w, kIntPercentage);
        w.U16(m.transparency);
    }
    {
        ChunkScope shading(w, kMatShading);
        w.U16(kPhongShading);
    }
}

void WritePoints(ChunkWriter& w, const ON_Mesh& mesh, const MeshPart& part)
{
    ChunkScope points(w, kPointArray);
    const size_t n = part.allVertices ? size_t(mesh.m_V.Count()) : part.vertices.size();
    w.U16(static_cast<uint16_t>(n));
    uint8_t* p = w.Buffer().Extend(n * 12);
    for (size_t i = 0; i < n; ++i, p += 12) {
        const ON_3fPoint& v = mesh.m_V[part.allVertices ? int(i) : part.vertices[i]];
        PutF32(p, v.x);
        PutF32(p + 4, v.y);
        PutF32(p + 8, v.z);
    }
}

void WriteFaces(ChunkWriter& w, const MeshPart& part, const Material& material)
{
    ChunkScope faces(w, kFaceArray);
    const size_t n = part.corners.size() / 3;
    w.U16(static_cast<uint16_t>(n));
    uint8_t* p = w.Buffer().Extend(n * 8);
    const uint16_t* c = part.corners.data();
    for (size_t i = 0; i < n; ++i, p += 8, c += 3) {
        PutU16(p, c[0]);
        PutU16(p + 2, c[1]);
        PutU16(p + 4, c[2]);
        PutU16(p + 6, kFaceFlags);
    }

    ChunkScope group(w, kMaterialGroup);
    w.String(material.name);
    w.U16(static_cast<uint16_t>(n));
    p = w.Buffer().Extend(n * 2);
    for (size_t i = 0; i < n; ++i, p += 2) PutU16(p, static_cast<uint16_t>(i));
}

void WriteIdentityMatrix(ChunkWriter& w)
{
    ChunkScope matrix(w, kMeshMatrix);
    static const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float v : identity) w.F32(v);
}

// "M<mesh>" for a whole mesh, "M<mesh>_<part>" for a part of a split one (numbers from 1):
// unique by construction. Beyond 10 characters "O<object>" takes over, which no "M" name can
// equal.
void ObjectName(char (&name)[16], int mesh, int part, size_t object)
{
    int n = part ? std::snprintf(name, sizeof name, "M%d_%d", mesh + 1, part)
                 : std::snprintf(name, sizeof name, "M%d", mesh + 1);
    if (n < 0 || n > 10) std::snprintf(name, sizeof name, "O%zu", object + 1);
}

} // namespace

bool BuildFile(const ON_ClassArray<ON_Mesh>& meshes, ByteBuffer& out, std::wstring& error)
{
    const int count = meshes.Count();
    if (count <= 0) {
        error = L"There are no meshes to write.";
        return false;
    }

    // Check everything and gather the colours before a byte is laid out.
    MaterialTable materials;
    std::vector<size_t> materialOf(static_cast<size_t>(count), 0);
    size_t estimate = 1024;
    int writable = 0;
    for (int i = 0; i < count; ++i) {
        const ON_Mesh& mesh = meshes[i];
        if (IsEmpty(mesh)) continue;
        if (!CheckMesh(mesh, i, count, error)) return false;
        ++writable;
        if (mesh.m_C.Count() > 0) {
            const ON_Color& c = mesh.m_C[0];
            materialOf[i] = materials.Add(c.Red(), c.Green(), c.Blue(), c.Alpha());
        } else {
            materialOf[i] = materials.Add(255, 255, 255, 0);
        }
        estimate += size_t(mesh.m_V.Count()) * 12 + size_t(mesh.m_F.Count()) * 20 + 256;
    }
    if (writable == 0) {
        error = L"There is nothing to write: every mesh has fewer than 3 points or no face.";
        return false;
    }
    out.Reserve(estimate + materials.Materials().size() * 160);

    ChunkWriter w(out);
    {
        ChunkScope main(w, kMain);
        {
            ChunkScope version(w, kVersion);
            w.U32(3);
        }
        ChunkScope editor(w, kEditor);
        {
            ChunkScope version(w, kMeshVersion);
            w.U32(3);
        }
        for (const Material& m : materials.Materials()) WriteMaterial(w, m);
        {
            ChunkScope scale(w, kMasterScale);
            w.F32(1.0f);
        }

        size_t object = 0;
        MeshPart part;
        for (int i = 0; i < count; ++i) {
            const ON_Mesh& mesh = meshes[i];
            if (IsEmpty(mesh)) continue;
            const Material& material = materials.Materials()[materialOf[i]];
            ObjectSplitter splitter(mesh);
            for (int p = 1; splitter.Next(part); ++p, ++object) {
                char name[16];
                ObjectName(name, i, splitter.Splits() ? p : 0, object);
                ChunkScope named(w, kNamedObject);
                w.String(name);
                ChunkScope triMesh(w, kTriMesh);
                WritePoints(w, mesh, part);
                WriteFaces(w, part, material);
                WriteIdentityMatrix(w);
            }
        }
    }
    if (w.Overflowed()) {
        error = L"The meshes are too large for a 3D Studio file, which holds at most 4 GB.";
        return false;
    }
    return true;
}

} // namespace kv3ds
