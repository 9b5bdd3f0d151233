// A module that uses the subset's arrays on its caller's thread and on the thread pool, loaded
// and unloaded by the unload test.
#include <windows.h>

#include "opennurbs.h"
#include "opennurbs_parallel.h"

extern "C" __declspec(dllexport) int BuildTriangles()
{
    int valid = 0;
    auto build = [&valid](unsigned) {
        for (int i = 0; i < 1000; ++i) {
            ON_Mesh mesh(1, 3, false, false);
            mesh.SetVertex(0, ON_3fPoint(0, 0, 0));
            mesh.SetVertex(1, ON_3fPoint(1, 0, 0));
            mesh.SetVertex(2, ON_3fPoint(0, 1, 0));
            mesh.SetTriangle(0, 0, 1, 2);
            if (mesh.Topology().IsValid()) InterlockedIncrement(reinterpret_cast<volatile LONG*>(&valid));
        }
    };
    build(0);
    ON_Internal::RunParts(4, build);
    return valid;
}
