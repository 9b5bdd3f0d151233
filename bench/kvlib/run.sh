#!/usr/bin/env bash
# Benchmark of KV3DS::MeshTo3DS on about 1,000,000 triangles, beside a plain write of as many
# bytes and Assimp's OBJ -> 3DS conversion of the same mesh.
#   bench/kvlib/run.sh <build folder>
set -eu
build=$(cd "${1:?usage: run.sh <build folder>}" && pwd)
cmake --build "$build" --target kvlib_bench >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the kvlib_bench.exe already built"
exe="$build/bench/kvlib/kvlib_bench.exe"
[ -x "$exe" ] || { echo "no $exe"; exit 1; }
out="$build/bench/kvlib/out"
rm -rf "$out" && mkdir -p "$out"
winout="Z:${out//\//\\}"

for which in one twenty; do
  echo "== $which"
  "$build/wine-run" "$exe" "$which" "$winout" | tee "$out/$which.txt"
  /usr/bin/time -v assimp export "$out/$which.obj" "$out/$which.assimp.3ds" >"$out/$which.assimp.log" 2>"$out/$which.time.txt" || {
    echo "assimp export failed"; cat "$out/$which.time.txt"; exit 1; }
  assimp_s=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$out/$which.time.txt")
  assimp_mb=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$out/$which.time.txt")
  ours=$(awk '/^meshto3ds_s/ { print $3 }' "$out/$which.txt")
  plain=$(awk '/^plain_write_s/ { print $3 }' "$out/$which.txt")
  echo "assimp_export_s $assimp_s max_rss_mb $assimp_mb ($(stat -c %s "$out/$which.assimp.3ds") bytes)"
  awk -v a="$assimp_s" -v o="$ours" -v p="$plain" \
    'BEGIN { printf "ratio: assimp / MeshTo3DS = %.1fx (goal >= 10x); MeshTo3DS / plain write = %.2fx (goal <= 3x)\n", a / o, o / p }'
done
