// Topology of a mesh: vertices grouped by location, edges and faces.
#pragma once

#include "opennurbs_array.h"

class ON_Mesh;
struct ON_MeshFace;
struct ON_MeshTopologyBuffers;

// One distinct vertex location.
struct ON_MeshTopologyVertex {
  int m_tope_count;     // incident edges
  const int* m_topei;   // incident edge indices, ascending
  int m_v_count;        // mesh vertices at this location
  const int* m_vi;      // mesh vertex indices, ascending
};

// One edge between two distinct topological vertices.
struct ON_MeshTopologyEdge {
  int m_topvi[2];       // m_topvi[0] < m_topvi[1]
  int m_topf_count;
  const int* m_topfi;   // faces using the edge, ascending (a face may appear twice)
};

// Edges of one mesh face. m_topei[k] ends at corner k and starts at corner (k+3)%4;
// m_reve[k] is 1 when the edge runs opposite to the face. A face that does not get 3
// (triangle) or 4 (quad) distinct edges has all zeros.
struct ON_MeshTopologyFace {
  int m_topei[4];
  char m_reve[4];

  bool IsTriangle() const { return m_topei[2] == m_topei[3] && m_topei[0] != m_topei[1]; }
  bool IsQuad() const { return m_topei[2] != m_topei[3]; }
};

class ON_MeshTopology {
public:
  ON_MeshTopology() = default;
  ON_MeshTopology(const ON_MeshTopology&) = delete;
  ON_MeshTopology& operator=(const ON_MeshTopology&) = delete;
  ~ON_MeshTopology();

  const ON_Mesh* m_mesh = nullptr;

  ON_SimpleArray<int> m_topv_map;                   // mesh vertex -> topological vertex
  ON_SimpleArray<ON_MeshTopologyVertex> m_topv;     // ordered by each group's smallest vertex
  ON_SimpleArray<ON_MeshTopologyEdge> m_tope;       // ordered by (m_topvi[0], m_topvi[1])
  ON_SimpleArray<ON_MeshTopologyFace> m_topf;       // one per mesh face

  // Full consistency check against the owning mesh.
  bool IsValid() const;
  void Destroy();

  const ON_Mesh* Mesh() const { return m_mesh; }
  int TopVertexCount() const { return m_topv.Count(); }
  int TopEdgeCount() const { return m_tope.Count(); }
  int TopFaceCount() const { return m_topf.Count(); }

private:
  friend class ON_Mesh;
  bool Create(const ON_Mesh& mesh);
  void CreateSmall(const ON_Mesh& mesh);
  void CreateLarge(const ON_Mesh& mesh);
  int FillSmall(const ON_MeshFace* F, int fcount, int n, int topv_count);
  int FillOneTriangle();
  void ReuseSpareBuffers();
  void ReleaseBuffers();

  // The topology of a mesh of at most this many vertices and faces lives in m_small.
  static constexpr int kSmallVertices = 4;
  static constexpr int kSmallFaces = 2;
  static constexpr int kSmallEdges = kSmallVertices * (kSmallVertices - 1) / 2;
  static constexpr int kSmallSides = 4 * kSmallFaces;

  bool m_built = false;
  bool m_uses_small = false;  // the arrays above are lent m_small's storage
  ON_SimpleArray<int> m_index_pool;  // storage of the m_vi, m_topei and m_topfi lists
  ON_MeshTopologyBuffers* m_shell = nullptr;  // holder for handing small buffers on

  // Storage for the topology of a small mesh, so that building and dropping the topology of
  // one triangle needs no heap, and what IsValid needs to know whether the mesh has changed
  // since. Left uninitialized until used.
  struct SmallStorage {
    int map[kSmallVertices];
    ON_MeshTopologyVertex topv[kSmallVertices];
    ON_MeshTopologyEdge tope[kSmallEdges];
    ON_MeshTopologyFace topf[kSmallFaces];
    int pool[kSmallVertices + 2 * kSmallEdges + kSmallSides];
    // The mesh when the topology was built (the counts are those of m_topv_map and m_topf),
    // and the validity of a topology built from exactly that mesh.
    float V[kSmallVertices][3];
    int F[kSmallFaces][4];
    bool valid;
  };
  bool BuiltFromCurrentMesh() const;
  SmallStorage m_small;
};
