#!/usr/bin/env bash
# Benchmark of TVRSWON::AddMeshEdgeLines on a grid mesh of 1M triangles (about 1.5M edges):
# a call that builds the topology, the build alone, and a call whose topology already exists,
# against a counting document and against the host simulator.
#   bench/bridge/mesh_edges.sh <build folder> [triangles]
set -eu
build=$(cd "${1:?usage: mesh_edges.sh <build folder> [triangles]}" && pwd)
cmake --build "$build" --target mesh_edges_bench >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the mesh_edges_bench.exe already built"
exe="$build/bench/bridge/mesh_edges_bench.exe"
[ -x "$exe" ] || { echo "no $exe"; exit 1; }
"$build/wine-run" "$exe" "${2:-1000000}"
