#!/usr/bin/env bash
# Benchmark of the main job's road on a million triangles: meshvane-host opens a part whose one
# face is a binary STL of 1,000,000 triangles and saves it through the add-in's Save As (Y up),
# alternating with `assimp export` of the same STL to .3ds; then the same triangles as an
# assembly of 20 components of 50,000. Prints the median of each (whole process, and the host's
# own Save-As time after the options dialog was answered), the ratio to Assimp and the peak
# memory of each process.
#   bench/export/run.sh <build folder> [rounds, default 5]
set -eu
build=$(cd "${1:?usage: run.sh <build folder> [rounds]}" && pwd)
rounds=${2:-5}
cmake --build "$build" --target export_models meshvane-host Meshvane >/dev/null 2>&1 ||
  echo "warning: the build did not finish; using the programs already built"
for f in "$build/bench/export/export_models.exe" "$build/bin/meshvane-host.exe" "$build/bin/Meshvane.dll"; do
  [ -e "$f" ] || { echo "no $f"; exit 1; }
done
command -v assimp >/dev/null || { echo "no assimp (Debian package assimp-utils)"; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time)"; exit 1; }

out="$build/bench/export/out"
rm -rf "$out" && mkdir -p "$out"
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

"$build/wine-run" "$build/bench/export/export_models.exe" "$(winpath "$out")"
"$build/wine-run" regsvr32 /s "$(winpath "$build/bin/Meshvane.dll")"
# One Wine server for the whole benchmark, as on a running desktop: no run pays for its start.
prefix=$(sed -n 's/^: "${MESHVANE_WINEPREFIX:=\(.*\)}"$/\1/p' "$build/wine-run")
WINEPREFIX=${MESHVANE_WINEPREFIX:-$prefix} wineserver -p 600 >/dev/null 2>&1 || true

# run <label> <command...>: one timed process; appends "<seconds> <peak MB>" to $out/<label>.
run() {
  local label=$1
  shift
  /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" >"$out/$label.log" 2>&1 || {
    echo "$label failed:"; cat "$out/$label.log"; exit 1; }
  awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$out/time.txt" >>"$out/$label"
}
# host <label> <model>: a Save As through meshvane-host; also keeps its own Save-As times.
host() {
  local label=$1 model=$2
  rm -f "$out/$label.3ds"
  run "$label" "$build/wine-run" "$build/bin/meshvane-host.exe" --open "$out/$model" --save-as "$out/$label.3ds" \
    --resolution 60 --y-up
  grep -q '^saved: ' "$out/$label.log" || { echo "$label: nothing saved:"; cat "$out/$label.log"; exit 1; }
  local took after
  took=$(sed -n 's/^save as took: \([0-9.]*\) ms$/\1/p' "$out/$label.log")
  after=$(sed -n 's/^save as after the options: \([0-9.]*\) ms$/\1/p' "$out/$label.log")
  echo "$took $after" | awk '{ printf "%.4f %.4f\n", $1 / 1000, $2 / 1000 }' >>"$out/$label.saveas"
}

# A first round to warm the file cache, not counted.
host warm torus.part.json >/dev/null
rm -f "$out/warm" "$out/warm.saveas"
for i in $(seq "$rounds"); do
  host one torus.part.json
  run assimp assimp export "$out/torus.stl" "$out/assimp.3ds"
  host twenty pieces.assembly.json
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$out/$1" | median; }

echo "== medians of $rounds alternating runs (1,000,000 triangles, 500,000 corners)"
grep '^saved: ' "$out/one.log"
grep '^saved: ' "$out/twenty.log"
for label in one twenty; do
  what="one body     "
  [ $label = twenty ] && what="20 components"
  printf "meshvane-host, %s: process %.2f s, peak %s MB; Save As %.3f s, of it after the options %.3f s\n" \
    "$what" "$(col $label 1)" "$(col $label 2)" "$(col $label.saveas 1)" "$(col $label.saveas 2)"
done
printf "assimp export:              process %.2f s, peak %s MB\n" "$(col assimp 1)" "$(col assimp 2)"
awk -v a="$(col assimp 1)" -v h="$(col one 1)" \
  'BEGIN { printf "ratio: assimp / meshvane-host (one body) = %.2fx (goal >= 3x)\n", a / h }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
