// Combining vertices at identical locations.
#include "opennurbs_mesh.h"

bool ON_Mesh::CombineIdenticalVertices(bool, bool) { return false; }
