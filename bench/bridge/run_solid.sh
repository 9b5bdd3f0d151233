#!/usr/bin/env bash
# Benchmark of TVRSWON::BuildSolidFromMesh against the host simulator: a grid mesh of 100,000
# triangles without and with the progress window, then a torus of irregular coordinates (every
# host call logged with full-precision numbers) of 100,000 and 1,000,000 triangles: time of the
# whole call, per face and the peak working set, and the simulator's making of the built body's
# faces (tessellated and knitted into one shell). A triangle count runs that size alone.
#   bench/bridge/run_solid.sh <build folder> [triangles]
set -eu
build=$(cd "${1:?usage: run_solid.sh <build folder> [triangles]}" && pwd)
cmake --build "$build" --target solid_bench >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the solid_bench.exe already built"
exe="$build/bench/bridge/solid_bench.exe"
[ -x "$exe" ] || { echo "no $exe"; exit 1; }
run() {  # shape triangles progress
  echo "== $1, $2 triangles, progress window $3"
  "$build/wine-run" "$exe" "$2" "$3" "$1"
}
if [ $# -ge 2 ]; then
  for progress in 0 1; do run grid "$2" "$progress"; done
  run torus "$2" 0
else
  for progress in 0 1; do run grid 100000 "$progress"; done
  for n in 100000 1000000; do run torus "$n" 0; done
fi
