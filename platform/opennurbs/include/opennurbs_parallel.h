// Work split into parts that run at the same time on the process's thread pool: our own
// addition to the subset, for the large jobs of meshes (openNURBS has no such interface).
#pragma once

#include <functional>

namespace ON_Internal {

// How many parts are worth making of a large job on this machine (1 or more).
unsigned ParallelParts();

// Runs task(k) for every k in 0 .. parts - 1 and returns when all have run. The calling thread
// takes parts too; when the pool cannot take work, the calling thread runs them all. The first
// exception a part throws is thrown again here, once every part has ended.
void RunParts(unsigned parts, const std::function<void(unsigned)>& task);

}  // namespace ON_Internal
