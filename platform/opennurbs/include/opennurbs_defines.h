// Shared constants and forward declarations of the openNURBS subset.
#pragma once

#include <cfloat>

#define ON_ZERO_TOLERANCE 2.3283064365386963e-10
#define ON_SQRT_EPSILON 1.490116119385e-8
#define ON_EPSILON 2.220446049250313e-16
#define ON_RELATIVE_TOLERANCE 2.2737367544323206e-13
#define ON_UNSET_VALUE -1.23432101234321e+308
#define ON_UNSET_FLOAT -1.234321e+38f
#define ON_PI 3.141592653589793238462643

// Diagnostic sink accepted by the validity checks; this subset writes nothing to it.
class ON_TextLog;
