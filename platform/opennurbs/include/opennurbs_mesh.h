// Polygon mesh of triangles and quads.
#pragma once

#include "opennurbs_array.h"
#include "opennurbs_color.h"
#include "opennurbs_geometry.h"
#include "opennurbs_mesh_topology.h"
#include "opennurbs_pointarray.h"

// Four vertex indices; a triangle repeats its third index (vi[2] == vi[3]).
// Plain data: no constructor, so values start uninitialized.
struct ON_MeshFace {
  int vi[4];

  bool IsTriangle() const { return vi[2] == vi[3]; }
  bool IsQuad() const { return vi[2] != vi[3]; }

  // Index-only test: every index in [0, mesh_vertex_count), vi0, vi1, vi2 pairwise distinct,
  // and either vi2 == vi3 or vi3 differs from vi0 and vi1.
  bool IsValid(int mesh_vertex_count) const;
  bool IsValid(unsigned int mesh_vertex_count) const;
  // The index test plus no two corners at exactly the same location.
  bool IsValid(int mesh_vertex_count, const ON_3fPoint* V) const;
  bool IsValid(int mesh_vertex_count, const ON_3dPoint* V) const;
};

// Unit normal of triangle A,B,C in the direction of (B-A)x(C-A); (0,0,0) when degenerate.
ON_3dVector ON_TriangleNormal(const ON_3dPoint& A, const ON_3dPoint& B, const ON_3dPoint& C);

class ON_Mesh : public ON_Geometry {
public:
  ON_Mesh();
  // Capacities only: every count is 0. m_N and m_T get the vertex capacity when asked.
  ON_Mesh(int initial_face_array_capacity, int initial_vertex_array_capacity,
          bool has_vertex_normals, bool has_texture_coordinates);
  // Deep copies; cached topology is not copied.
  ON_Mesh(const ON_Mesh& src);
  ON_Mesh& operator=(const ON_Mesh& src);
  ON_Mesh(ON_Mesh&& src) noexcept;
  ON_Mesh& operator=(ON_Mesh&& src) noexcept;
  ~ON_Mesh() override;

  // Frees every array and the topology.
  void Destroy();

  // ON_Geometry
  bool IsValid(ON_TextLog* text_log = nullptr) const override;
  bool Transform(const ON_Xform& xform) override;

  int VertexCount() const { return m_V.Count(); }
  unsigned int VertexUnsignedCount() const { return m_V.UnsignedCount(); }
  int FaceCount() const { return m_F.Count(); }
  int TriangleCount() const;
  int QuadCount() const;

  bool HasVertexNormals() const;
  bool HasFaceNormals() const;
  bool HasTextureCoordinates() const;
  bool HasVertexColors() const;
  bool HasDoublePrecisionVertices() const;
  bool HasSynchronizedDoubleAndSinglePrecisionVertices() const;

  // index == VertexCount() appends, a smaller index overwrites, any other is refused.
  // While m_dV matches the vertex count the double array follows.
  bool SetVertex(int vertex_index, const ON_3dPoint& vertex_location);
  bool SetVertex(int vertex_index, const ON_3fPoint& vertex_location);
  // Stores the face (index == FaceCount() appends, smaller overwrites, other refused) and
  // then returns the index-only validity of the stored face.
  bool SetTriangle(int face_index, int a, int b, int c);
  bool SetQuad(int face_index, int a, int b, int c, int d);

  // Appends vertices, faces and the per-vertex arrays that every mesh has.
  void Append(const ON_Mesh& mesh);
  void Append(int mesh_count, const ON_Mesh* const* meshes);

  // Merges vertices with exactly equal float positions (and, unless ignored, equal normals,
  // texture coordinates and colours). True when the vertex count dropped.
  bool CombineIdenticalVertices(bool bIgnoreVertexNormals = false,
                                bool bIgnoreTextureCoordinates = false);

  bool ComputeFaceNormals();
  bool ComputeVertexNormals();

  // Built on demand and cached; stale after direct edits of m_V/m_F, SetVertex or SetTriangle
  // until DestroyTopology() is called.
  const ON_MeshTopology& Topology() const;
  void DestroyTopology();
  bool TopologyExists() const;

  ON_3fPointArray m_V;         // vertex positions
  ON_3dPointArray m_dV;        // optional double positions (in use when counts match)
  ON_SimpleArray<ON_MeshFace> m_F;
  ON_3fVectorArray m_N;        // vertex unit normals
  ON_3fVectorArray m_FN;       // face unit normals
  ON_2fPointArray m_T;         // texture coordinates
  ON_SimpleArray<ON_Color> m_C;  // vertex colours

private:
  friend class ON_MeshTopology;
  void CopyFrom(const ON_Mesh& src);
  void MoveFrom(ON_Mesh& src) noexcept;

  mutable ON_MeshTopology m_top;
};
