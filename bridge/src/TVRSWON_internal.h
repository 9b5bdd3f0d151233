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

// The body walk shared by parts and components: `enumerate` is asked for the solid bodies,
// then the sheet bodies; each body that GetMeshFromBody accepts adds a copy of its mesh to
// `meshes` (carrying `colour` when one is given) and, when `names` is given, the name
// "<owner>-<body>". Each body and enumerator is released after its turn. True when at least
// one body gave a mesh.
bool AppendBodyMeshes(const std::function<HRESULT(long kind, IHostBodyEnum** bodies)>& enumerate,
                      const CString& ownerName, const ON_Color* colour, ON_ClassArray<ON_Mesh>& meshes,
                      CStringArray* names);
}
