// Writes two sample files for the foreign-reader check and, beside them, expected.txt: what
// was handed to the writer, mesh by mesh.
//   a.3ds  several coloured meshes (one transparent, one quad mesh, one without colour entry)
//   b.3ds  one mesh of more than 65,535 points
// expected.txt lines: <file> mesh <n> points <p> triangles <t> colour <r> <g> <b> alpha <a> sum <s>
// (sum adds x + 2y + 3z over every triangle corner; a mesh without colour entry is listed as
// white with alpha 0).
#include "KV3DS.h"

#include <cstdio>
#include <string>

namespace {

ON_Mesh Box(double dx, double size)
{
    ON_Mesh mesh;
    int n = 0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) mesh.SetVertex(n++, ON_3dPoint(x * size + dx, y * size, z * size));
    const int tris[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (int i = 0; i < 12; ++i) mesh.SetTriangle(i, tris[i][0], tris[i][1], tris[i][2]);
    return mesh;
}

// A wavy sheet of cells x cells quads, as quads or as triangles.
ON_Mesh Grid(int cells, bool quads, double dx)
{
    ON_Mesh mesh;
    const int side = cells + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            mesh.SetVertex(j * side + i, ON_3dPoint(dx + i * 0.01, j * 0.01, 0.05 * ((i * 7 + j * 3) % 11)));
    int f = 0;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            if (quads) {
                mesh.SetQuad(f++, a, b, c, d);
            } else {
                mesh.SetTriangle(f++, a, b, c);
                mesh.SetTriangle(f++, a, c, d);
            }
        }
    return mesh;
}

void Describe(FILE* out, const char* file, int number, const ON_Mesh& mesh)
{
    int triangles = 0;
    double sum = 0;
    auto corner = [&](int v) { sum += mesh.m_V[v].x + 2.0 * mesh.m_V[v].y + 3.0 * mesh.m_V[v].z; };
    for (int i = 0; i < mesh.m_F.Count(); ++i) {
        const int* vi = mesh.m_F[i].vi;
        corner(vi[0]), corner(vi[1]), corner(vi[2]);
        ++triangles;
        if (vi[2] != vi[3]) {
            corner(vi[0]), corner(vi[2]), corner(vi[3]);
            ++triangles;
        }
    }
    ON_Color c = mesh.m_C.Count() ? mesh.m_C[0] : ON_Color(255, 255, 255);
    std::fprintf(out, "%s mesh %d points %d triangles %d colour %d %d %d alpha %d sum %.6f\n", file, number,
                 mesh.m_V.Count(), triangles, c.Red(), c.Green(), c.Blue(), c.Alpha(), sum);
}

bool Write(FILE* expected, const std::wstring& folder, const char* name, const ON_ClassArray<ON_Mesh>& meshes)
{
    std::wstring path = folder + L"\\" + std::wstring(name, name + std::char_traits<char>::length(name));
    for (int i = 0; i < meshes.Count(); ++i) Describe(expected, name, i + 1, meshes[i]);
    if (!KV3DS::MeshTo3DS(meshes, CString(path.c_str()))) {
        std::fwprintf(stderr, L"MeshTo3DS failed for %ls: %ls\n", path.c_str(), KV3DS::GetError().GetString());
        return false;
    }
    return true;
}

ON_Mesh Coloured(ON_Mesh mesh, ON_Color colour)
{
    mesh.m_C.Append(colour);
    return mesh;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: kvlib_samples <output folder>\n");
        return 1;
    }
    std::wstring folder = argv[1];
    FILE* expected = _wfopen((folder + L"\\expected.txt").c_str(), L"w");
    if (!expected) {
        std::fwprintf(stderr, L"cannot create expected.txt in %ls\n", folder.c_str());
        return 1;
    }

    ON_ClassArray<ON_Mesh> a;
    a.Append(Coloured(Box(0, 1), ON_Color(220, 30, 30, 255)));
    a.Append(Coloured(Box(2, 1.5), ON_Color(30, 200, 60, 255)));
    a.Append(Coloured(Grid(10, true, 5), ON_Color(40, 80, 230, 178)));  // 30 % transparent
    a.Append(Box(-3, 0.5));                                             // no colour entry: white
    a.Append(Coloured(Box(8, 1), ON_Color(220, 30, 30, 255)));          // shares the first colour

    ON_ClassArray<ON_Mesh> b;
    b.Append(Coloured(Grid(399, false, 0), ON_Color(200, 150, 40, 128)));  // 160,000 points

    bool ok = Write(expected, folder, "a.3ds", a) && Write(expected, folder, "b.3ds", b);
    std::fclose(expected);
    return ok ? 0 : 1;
}
