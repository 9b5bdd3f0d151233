// Mesh transformation.
#include "opennurbs_mesh.h"

bool ON_Mesh::Transform(const ON_Xform&) { return m_V.Count() > 0; }
