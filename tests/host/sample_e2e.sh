#!/usr/bin/env bash
# End to end: register the add-in DLL, let meshvane-host load it, open the bundled sample and
# save it as .3ds through the add-in's Save As (resolution 60, Y up); the host must exit 0,
# say how long the Save As took, and the file must hold one object per body of the sample,
# every object in one scale, the lamp standing upright on its base along Z.
#   sample_e2e.sh <wine-run> <meshvane-host.exe> <Meshvane.dll> <sample.json> <sample_bounds.c>
#                 <scratch dir>
set -u
wine_run=$1 host=$2 dll=$3 sample=$4 bounds_src=$5 scratch=$6
expected_objects=7   # base, arm, head housing and bulb, shade, two bolts

fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$scratch"
out=$scratch/sample.3ds
rm -f "$out"

"$wine_run" regsvr32 /s "Z:${dll//\//\\}" || fail "regsvr32 could not register $dll"

log=$("$wine_run" "$host" --open "$sample" --save-as "$out" --resolution 60 --y-up 2>&1)
rc=$?
echo "$log"
[ $rc -eq 0 ] || fail "meshvane-host exit code $rc"
[ -s "$out" ] || fail "$out was not written"
grep -q "^options: resolution 60, Y up" <<<"$log" || fail "the options dialog was not answered with 60 and Y up"
grep -q "^box:" <<<"$log" && fail "a message box appeared"
grep -qE "^saved: .*: $expected_objects objects, [1-9][0-9]* points, [1-9][0-9]* faces" <<<"$log" ||
  fail "the host did not report $expected_objects objects"
grep -qE "^save as took: [0-9]+\.[0-9] ms" <<<"$log" || fail "the host did not say how long the Save As took"

# The shape, as lib3ds reads it: every object's box at least a hundredth of the whole (no
# object in another unit), the base at the bottom from 0 to 15 mm, the lamp about 310 mm high
# and higher than it is wide or deep.
gcc -O1 -Wall "$bounds_src" -l3ds -o "$scratch/sample_bounds" || fail "cannot build the lib3ds reader"
bounds=$("$scratch/sample_bounds" "$out") || fail "lib3ds cannot read $out"
echo "$bounds"
awk '
  function abs(x) { return x < 0 ? -x : x }
  function diag(i) { return sqrt((X[i]-x[i])^2 + (Y[i]-y[i])^2 + (Z[i]-z[i])^2) }
  {
    n++; name[n] = $1; x[n] = $2; y[n] = $3; z[n] = $4; X[n] = $5; Y[n] = $6; Z[n] = $7
    if (n == 1 || $2 < x[0]) x[0] = $2; if (n == 1 || $3 < y[0]) y[0] = $3; if (n == 1 || $4 < z[0]) z[0] = $4
    if (n == 1 || $5 > X[0]) X[0] = $5; if (n == 1 || $6 > Y[0]) Y[0] = $6; if (n == 1 || $7 > Z[0]) Z[0] = $7
  }
  END {
    base = 1   # the base is the first component, so the first mesh ("M1")
    for (i = 1; i <= n; i++)
      if (diag(i) < diag(0) / 100) print "FAIL: " name[i] " is smaller than a hundredth of the whole"
    if (abs(z[base]) > 0.5 || abs(Z[base] - 15) > 0.5) print "FAIL: the base does not stand from 0 to 15 on Z"
    if (abs(z[0]) > 0.5) print "FAIL: something lies below the base"
    if (Z[0] < 290 || Z[0] > 330) print "FAIL: the lamp is " Z[0] " high, not about 310"
    if (Z[0] - z[0] <= X[0] - x[0] || Z[0] - z[0] <= Y[0] - y[0]) print "FAIL: the lamp does not stand upright along Z"
  }' <<<"$bounds" | tee "$scratch/shape.txt"
grep -q "^FAIL" "$scratch/shape.txt" && exit 1

# A second reader of the file, where Debian's assimp is installed.
if command -v assimp >/dev/null 2>&1; then
  meshes=$(assimp info "$out" 2>/dev/null | sed -n 's/^Meshes: *\([0-9]*\).*/\1/p' | head -1)
  [ "$meshes" = "$expected_objects" ] || fail "assimp reads ${meshes:-no} meshes, not $expected_objects"
fi
echo "PASS"
