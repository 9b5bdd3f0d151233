// The openNURBS subset used by Meshvane: points, colours, transformations, arrays, meshes,
// curves and surfaces.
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
#include "opennurbs_interval.h"
#include "opennurbs_bounding_box.h"
#include "opennurbs_line.h"
#include "opennurbs_polyline.h"
#include "opennurbs_curve.h"
#include "opennurbs_nurbscurve.h"
#include "opennurbs_linecurve.h"
#include "opennurbs_plane.h"
#include "opennurbs_surface.h"
#include "opennurbs_nurbssurface.h"
#include "opennurbs_planesurface.h"
