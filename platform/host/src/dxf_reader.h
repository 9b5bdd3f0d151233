// ASCII DXF files into a sketch: the host's import of a drawing as a new part document.
#pragma once

#include <memory>
#include <string>

#include "hostsim/simulator.h"

namespace hostsim {
namespace detail {

// The entities of the ENTITIES section of an ASCII DXF text (R12 and later releases): LINE
// as lines, POINT as points, LWPOLYLINE and POLYLINE/VERTEX/SEQEND as polylines (a closed
// one repeats its first point at the end), SPLINE as a spline through its fit points, or
// through its control points when it has none. Every other kind is counted in `skipped`.
// Throws ModelError "<fileName>: line <n>: <problem>" for text that is not such a file.
Sketch ReadDxf(const std::string& contents, const std::string& fileName);

// True when the path ends in ".dxf", in any letter case.
bool IsDxfPath(const std::wstring& path);

// Reads the file into a part model: title = the file's name without folder and extension,
// length unit millimetre, one sketch holding the file's entities. Throws ModelError.
std::shared_ptr<Model> LoadDxfFile(const std::wstring& path);

}  // namespace detail
}  // namespace hostsim
