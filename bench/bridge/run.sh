#!/usr/bin/env bash
# Benchmark of TVRSWON::GetMeshFromBody on one grid body of 250k, 500k and 1M triangles: time,
# peak working set and heap allocations per triangle, then how the time grows against n log n.
#   bench/bridge/run.sh <build folder>
set -eu
build=$(cd "${1:?usage: run.sh <build folder>}" && pwd)
cmake --build "$build" --target bridge_bench >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the bridge_bench.exe already built"
exe="$build/bench/bridge/bridge_bench.exe"
[ -x "$exe" ] || { echo "no $exe"; exit 1; }
out="$build/bench/bridge/out"
rm -rf "$out" && mkdir -p "$out"

echo "== one triangle"
"$build/wine-run" "$exe" one-triangle
for n in 250000 500000 1000000; do
  echo "== $n"
  "$build/wine-run" "$exe" "$n" | tee "$out/$n.txt"
done

# Growth: time per (n log2 n) relative to the smallest size; n log n growth keeps it near 1.
awk '/^triangles/ { n = $2 } /^get_mesh_s/ { t[n] = $2; order[++k] = n }
     END { base = t[order[1]] / (order[1] * log(order[1]) / log(2));
           for (i = 1; i <= k; i++) { m = order[i]; r = t[m] / (m * log(m) / log(2)) / base;
             printf "n %d time %.3f s  time/(n log n) relative to %d: %.2f\n", m, t[m], order[1], r } }' \
  "$out/250000.txt" "$out/500000.txt" "$out/1000000.txt"
