// Knot-vector operations in openNURBS's convention: order + cv_count - 2 knots, no
// superfluous end knots, domain [knot[order - 2], knot[cv_count - 1]]. Control point i
// depends on the knots knot[i] ... knot[i + order - 2].
#pragma once

#include <vector>

namespace ON_Internal {

// The span s (order - 2 <= s <= cv_count - 2, knot[s] < knot[s + 1]) used to evaluate at t:
// the last non-empty span starting at or before t, so parameters outside the domain fall
// into the end spans. False when every span is empty.
bool FindSpan(const double* knot, int order, int cv_count, double t, int* span);

// de Boor evaluation of the cv_size-wide (homogeneous when rational) control points at t.
// False for an unusable knot vector.
bool EvaluateDeBoor(const double* knot, int order, int cv_count, const double* cv, int cv_stride,
                    int cv_size, double t, double* result);

// Inserts t once, keeping the curve's points: knot gains one value, cv (compact, cv_size
// wide) one point. t must lie in the domain; false otherwise.
bool InsertKnot(std::vector<double>& knot, std::vector<double>& cv, int cv_size, int order,
                double t);

}  // namespace ON_Internal
