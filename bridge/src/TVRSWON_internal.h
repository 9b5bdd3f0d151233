// Helpers shared by the extraction sources of the geometry bridge.
#pragma once

#include <functional>

#include "TVRSWON.h"
#include "atlmfc/comptr.h"

namespace tvrswon_detail
{
// Number of doubles in the host's material values and placement.
constexpr int MaterialValueCount = 9;
constexpr int PlacementValueCount = 16;

// A product truncated toward zero to a 32-bit integer; out of range or not a number gives INT_MIN.
int TruncateToInt32(double value);
// White with alpha 0: the colour of a part or component without material values.
ON_Color DefaultColor();
// The colour of material values m0..m8 (red, green, blue m0..m2; transparency m7).
ON_Color ColorFromMaterialValues(const double values[MaterialValueCount]);
// Units per metre for a length-unit code.
double LengthUnitFactor(long code);
// The placement X[row][column] from the host's sixteen values, translation scaled by `factor`.
ON_Xform PlacementFromHost(const double values[PlacementValueCount], double factor);

// Walks an enumerator one body at a time. For each body that GetMeshFromBody accepts into
// `work`, calls `accepted` with that body. Each body is released after its turn.
void WalkBodies(IHostBodyEnum* bodies, ON_Mesh& work, const std::function<void(IHostBody*)>& accepted);
// The host's name for a body, or "Body" when it gives none.
CString BodyName(IHostBody* body);
}
