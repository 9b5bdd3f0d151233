#!/usr/bin/env bash
# Benchmark of TVRSWON::BuildSolidFromMesh on a grid mesh of 100,000 triangles against the
# host simulator, without and with the progress window: time of the whole call and per face,
# and of the built body's faces (tessellated and knitted); then on a closed torus mesh.
#   bench/bridge/run_solid.sh <build folder> [triangles]
set -eu
build=$(cd "${1:?usage: run.sh <build folder> [triangles]}" && pwd)
n=${2:-100000}
cmake --build "$build" --target solid_bench >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the solid_bench.exe already built"
exe="$build/bench/bridge/solid_bench.exe"
[ -x "$exe" ] || { echo "no $exe"; exit 1; }
for progress in 0 1; do
  echo "== $n triangles, progress window $progress"
  "$build/wine-run" "$exe" "$n" "$progress"
done
echo "== $n triangles, closed (a torus), progress window 0"
"$build/wine-run" "$exe" "$n" 0 1
