// Mesh topology.
#include "opennurbs_mesh.h"

bool ON_MeshTopology::Create(const ON_Mesh& mesh) {
  Destroy();
  m_mesh = &mesh;
  return false;
}

void ON_MeshTopology::Destroy() {
  m_mesh = nullptr;
  m_built = false;
  m_topv_map.Destroy();
  m_topv.Destroy();
  m_tope.Destroy();
  m_topf.Destroy();
  m_index_pool.Destroy();
}

bool ON_MeshTopology::IsValid() const { return false; }
