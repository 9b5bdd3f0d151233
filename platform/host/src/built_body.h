// What a temporary body's geometry becomes when it is built: closed trimming loops sampled
// into polygons, and the host faces of a built body (TessellateBuiltBody, simulator.h).
#pragma once

#include <string>
#include <vector>

#include "hostsim/simulator.h"

namespace hostsim {
namespace detail {

// The loop's curves sampled (segments pieces per knot span, one for a degree-1 curve) and
// chained end to end into one closed polygon, each curve reversed where its end meets the
// chain; the closing point is not repeated. False with the reason when the curves do not
// join into one closed loop.
bool ChainLoop(const RecordedTrimLoop& loop, int segments, std::vector<Point3>& polygon, std::string& why);

// Whether TrimSurfaceByLoops can trim the surface by its loop: the loop closes, lies in the
// plane (a plane surface) or in some plane (a NURBS surface). False with the reason.
bool CanTrim(const RecordedSurface& surface, std::string& why);

// Whether a build would give at least one face: a polygon, or a surface bounded by a range
// or trimmed.
bool HasUsableFace(const TemporaryBodyRecord& record);

}  // namespace detail
}  // namespace hostsim
