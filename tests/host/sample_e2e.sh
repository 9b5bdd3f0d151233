#!/usr/bin/env bash
# End to end: register the add-in DLL, let meshvane-host load it, open the bundled sample and
# save it as .3ds through the add-in's Save As (resolution 60, Y up); the host must exit 0
# and the file must hold one object per body of the sample.
#   sample_e2e.sh <wine-run> <meshvane-host.exe> <Meshvane.dll> <sample.json> <scratch dir>
set -u
wine_run=$1 host=$2 dll=$3 sample=$4 scratch=$5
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

# A second reader of the file, where Debian's assimp is installed.
if command -v assimp >/dev/null 2>&1; then
  meshes=$(assimp info "$out" 2>/dev/null | sed -n 's/^Meshes: *\([0-9]*\).*/\1/p' | head -1)
  [ "$meshes" = "$expected_objects" ] || fail "assimp reads ${meshes:-no} meshes, not $expected_objects"
fi
echo "PASS"
