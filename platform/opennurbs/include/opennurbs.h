// The openNURBS subset used by Meshvane: points, colours, transformations, arrays and meshes.
#pragma once

#include "opennurbs_defines.h"
#include "opennurbs_point.h"
#include "opennurbs_color.h"
#include "opennurbs_xform.h"
#include "opennurbs_array.h"
#include "opennurbs_pointarray.h"
#include "opennurbs_geometry.h"
#include "opennurbs_mesh_topology.h"
#include "opennurbs_mesh.h"
