#include "Writer3DS.h"

#include "ChunkWriter.h"
#include "MaterialTable.h"
#include "ObjectSplitter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kv3ds {

namespace {

constexpr uint16_t kPhongShading = 3;

std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// A mesh with fewer than 3 points or no face holds nothing a 3D Studio object can show.
bool IsEmpty(const ON_Mesh& mesh) { return mesh.m_V.Count() < 3 || mesh.m_F.Count() == 0; }

// Also counts the triangles the mesh gives (a quad gives two). The loops only gather flags, so
// that they run at memory speed; the offending vertex or face is looked for after a failure.
bool CheckMesh(const ON_Mesh& mesh, int index, int count, size_t& triangles, std::wstring& error)
{
    char text[200];
    const int vertexCount = mesh.m_V.Count();
    const ON_3fPoint* points = mesh.m_V.Array();
    auto finite = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return (bits & 0x7F800000u) != 0x7F800000u;  // not an infinity and not a NaN
    };
    bool allFinite = true;
    for (int i = 0; i < vertexCount; ++i)
        allFinite &= finite(points[i].x) & finite(points[i].y) & finite(points[i].z);
    if (!allFinite) {
        int i = 0;
        while (finite(points[i].x) && finite(points[i].y) && finite(points[i].z)) ++i;
        std::snprintf(text, sizeof text,
                      "Mesh %d of %d cannot be written: vertex %d has a coordinate that is not a "
                      "finite number.",
                      index + 1, count, i);
        error = Widen(text);
        return false;
    }

    const int faceCount = mesh.m_F.Count();
    const ON_MeshFace* faces = mesh.m_F.Array();
    const unsigned limit = static_cast<unsigned>(vertexCount);
    size_t quads = 0;
    bool inRange = true;
    for (int i = 0; i < faceCount; ++i) {
        const int* vi = faces[i].vi;
        quads += vi[2] != vi[3];
        // A negative index turns into a huge unsigned one.
        inRange &= (unsigned(vi[0]) < limit) & (unsigned(vi[1]) < limit) & (unsigned(vi[2]) < limit) &
                   (unsigned(vi[3]) < limit);
    }
    triangles = size_t(faceCount) + quads;
    if (inRange) return true;
    for (int i = 0; i < faceCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            const int v = faces[i].vi[k];
            if (v < 0 || v >= vertexCount) {
                std::snprintf(text, sizeof text,
                              "Mesh %d of %d cannot be written: face %d refers to vertex %d, but the "
                              "mesh has %d vertices.",
                              index + 1, count, i, v, vertexCount);
                error = Widen(text);
                return false;
            }
        }
    }
    return false;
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

// Up to this many points or faces are laid out at a time.
constexpr size_t kBlock = 8192;

void WritePoints(ChunkWriter& w, const ON_Mesh& mesh, const MeshPart& part)
{
    static_assert(sizeof(ON_3fPoint) == 12, "ON_3fPoint is three packed floats");
    ChunkScope points(w, kPointArray);
    const size_t n = part.points;
    w.U16(static_cast<uint16_t>(n));
    // The file's floats are little-endian IEEE, as in memory on every Windows target.
    const ON_3fPoint* v = mesh.m_V.Array();
    if (part.whole) {
        w.Bytes(v, n * 12);
        return;
    }
    const int* index = part.vertices.get();
    for (size_t done = 0; done < n;) {
        const size_t k = n - done < kBlock ? n - done : kBlock;
        uint8_t* p = w.Extend(k * 12);
        for (size_t i = 0; i < k; ++i, p += 12) std::memcpy(p, &v[index[done + i]], 12);
        done += k;
    }
}

// The faces of a whole mesh as the face array holds them: four little-endian u16 per
// triangle, as in memory on every Windows target.
void WriteWholeFaces(ChunkWriter& w, const ON_Mesh& mesh, bool quads)
{
    const ON_MeshFace* f = mesh.m_F.Array();
    const ON_MeshFace* end = f + mesh.m_F.Count();
    while (f < end) {
        const size_t k = size_t(end - f) < kBlock ? size_t(end - f) : kBlock;
        const ON_MeshFace* stop = f + k;
        if (!quads) {
            uint16_t* p = reinterpret_cast<uint16_t*>(w.Extend(k * 8));
            for (; f < stop; ++f, p += 4) {
                p[0] = uint16_t(f->vi[0]);
                p[1] = uint16_t(f->vi[1]);
                p[2] = uint16_t(f->vi[2]);
                p[3] = kFaceFlags;
            }
            continue;
        }
        uint8_t* start = w.Room(k * 16);
        uint8_t* p = start;
        for (; f < stop; ++f) {
            const int* vi = f->vi;
            uint16_t face[4] = {uint16_t(vi[0]), uint16_t(vi[1]), uint16_t(vi[2]), kFaceFlags};
            std::memcpy(p, face, 8);
            p += 8;
            if (vi[2] != vi[3]) {
                face[1] = uint16_t(vi[2]);
                face[2] = uint16_t(vi[3]);
                std::memcpy(p, face, 8);
                p += 8;
            }
        }
        w.Commit(p);
    }
}

// 0, 1, 2, ... as little-endian u16: the face list of a material group that holds every face.
const uint16_t* EveryFace()
{
    static const std::vector<uint16_t> indices = [] {
        std::vector<uint16_t> v(kMaxObjectCount);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i);
        return v;
    }();
    return indices.data();
}

void WriteFaces(ChunkWriter& w, const ON_Mesh& mesh, const MeshPart& part, bool quads,
                const Material& material)
{
    ChunkScope faces(w, kFaceArray);
    const size_t n = part.triangles;
    w.U16(static_cast<uint16_t>(n));
    if (part.whole)
        WriteWholeFaces(w, mesh, quads);
    else
        w.Bytes(part.faces.get(), n * 8);

    ChunkScope group(w, kMaterialGroup);
    w.String(material.name);
    w.U16(static_cast<uint16_t>(n));
    w.Bytes(EveryFace(), n * 2);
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

bool WriteFile3DS(const ON_ClassArray<ON_Mesh>& meshes, const std::wstring& path, std::wstring& error)
{
    const int count = meshes.Count();
    if (count <= 0) {
        error = L"There are no meshes to write.";
        return false;
    }

    // Check everything and gather the colours before the file is created.
    MaterialTable materials;
    std::vector<size_t> materialOf(static_cast<size_t>(count), 0);
    std::vector<size_t> trianglesOf(static_cast<size_t>(count), 0);
    int writable = 0;
    for (int i = 0; i < count; ++i) {
        const ON_Mesh& mesh = meshes[i];
        // A mesh too small to show is skipped, but a broken one is refused all the same.
        if (!CheckMesh(mesh, i, count, trianglesOf[i], error)) return false;
        if (IsEmpty(mesh)) continue;
        ++writable;
        if (mesh.m_C.Count() > 0) {
            const ON_Color& c = mesh.m_C[0];
            materialOf[i] = materials.Add(c.Red(), c.Green(), c.Blue(), c.Alpha());
        } else {
            materialOf[i] = materials.Add(255, 255, 255, 0);
        }
    }
    if (writable == 0) {
        error = L"There is nothing to write: every mesh has fewer than 3 points or no face.";
        return false;
    }

    ReplacingFile file;
    if (!file.Create(path, error)) return false;
    ChunkWriter w(file);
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
            const bool quads = trianglesOf[i] != size_t(mesh.m_F.Count());
            ObjectSplitter splitter(mesh, trianglesOf[i]);
            for (int p = 1; splitter.Next(part); ++p, ++object) {
                char name[16];
                ObjectName(name, i, splitter.Splits() ? p : 0, object);
                ChunkScope named(w, kNamedObject);
                w.String(name);
                ChunkScope triMesh(w, kTriMesh);
                WritePoints(w, mesh, part);
                WriteFaces(w, mesh, part, quads, material);
                WriteIdentityMatrix(w);
            }
        }
    }
    return w.Finish(error) && file.Commit(error);
}

} // namespace kv3ds
