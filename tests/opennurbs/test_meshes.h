// Small meshes shared by the openNURBS subset tests.
#pragma once

#include <initializer_list>

#include "opennurbs.h"

// Vertices through SetVertex (so the mesh carries double positions), then triangles.
inline ON_Mesh MakeMesh(std::initializer_list<ON_3dPoint> points,
                        std::initializer_list<std::initializer_list<int>> triangles) {
  ON_Mesh m;
  int i = 0;
  for (const ON_3dPoint& p : points) m.SetVertex(i++, p);
  int f = 0;
  for (const auto& t : triangles) {
    const int* v = t.begin();
    m.SetTriangle(f++, v[0], v[1], v[2]);
  }
  return m;
}

// Single-precision vertices only (no m_dV).
inline ON_Mesh MakeFloatMesh(std::initializer_list<ON_3fPoint> points,
                             std::initializer_list<std::initializer_list<int>> triangles) {
  ON_Mesh m;
  for (const ON_3fPoint& p : points) m.m_V.Append(p);
  int f = 0;
  for (const auto& t : triangles) {
    const int* v = t.begin();
    m.SetTriangle(f++, v[0], v[1], v[2]);
  }
  return m;
}

inline void AddColors(ON_Mesh& m, ON_Color c) {
  for (int i = 0; i < m.VertexCount(); ++i) m.m_C.Append(c);
}
