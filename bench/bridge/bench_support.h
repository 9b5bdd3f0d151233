// What the bridge benchmarks share: a wall clock and a grid mesh to work on.
#pragma once

#include <windows.h>

#include <cstddef>

#include "opennurbs.h"

namespace bench
{
// Seconds since some fixed moment, from the performance counter.
inline double Seconds()
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// A W x H grid of unit squares, two triangles each, neighbours sharing vertices; the vertex
// at (x, y) stands at height(x, y), or 0 without a height function.
inline ON_Mesh GridMesh(int w, int h, float (*height)(int x, int y) = nullptr)
{
    ON_Mesh mesh;
    mesh.m_V.Reserve(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1));
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            mesh.m_V.Append(ON_3fPoint(static_cast<float>(x), static_cast<float>(y), height ? height(x, y) : 0.0f));
    mesh.m_F.Reserve(2 * static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
            const ON_MeshFace f1 = {{a, b, c, c}};
            const ON_MeshFace f2 = {{a, c, d, d}};
            mesh.m_F.Append(f1);
            mesh.m_F.Append(f2);
        }
    }
    return mesh;
}
}  // namespace bench
