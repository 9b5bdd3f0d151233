#!/usr/bin/env bash
# The main job: builds everything (tools/setup.sh), registers the add-in, loads the bundled
# sample assembly into the host simulator and saves it as a 3D Studio file through the
# add-in's Save As, answering the export options with resolution 60 and Y up, and says how long
# the Save As took.
#
#   tools/sample.sh [out.3ds] [meshvane-host options...]
#
# out.3ds defaults to ./sample.3ds. Further options go to meshvane-host after the defaults,
# so they override them (e.g. --resolution 90 --no-y-up). MESHVANE_BUILD overrides the build
# folder (default ./build). Exits with meshvane-host's exit code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MESHVANE_BUILD:-$root/build}
export MESHVANE_BUILD=$build

out=./sample.3ds
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  out=$1
  shift
fi
out=$(realpath -m -- "$out")
case "$out" in
  *.3ds|*.3DS|*.3Ds|*.3dS) ;;
  *) echo "sample.sh: the output file must end in .3ds: $out" >&2; exit 2 ;;
esac
mkdir -p -- "$(dirname -- "$out")"

"$root/tools/setup.sh"

dll=$build/bin/Meshvane.dll
host=$build/bin/meshvane-host.exe
for f in "$dll" "$host" "$build/wine-run"; do
  [ -e "$f" ] || { echo "sample.sh: $f is missing after the build" >&2; exit 1; }
done

# Wine sees the Unix file system as drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

echo "Registering $(winpath "$dll")"
if ! "$build/wine-run" regsvr32 /s "$(winpath "$dll")"; then
  echo "sample.sh: regsvr32 could not register the add-in" >&2
  exit 1
fi

echo "Exporting examples/sample/lamp.json to $out"
log=$(mktemp)
trap 'rm -f -- "$log"' EXIT
set +e
"$build/wine-run" "$host" --open "$root/examples/sample/lamp.json" --save-as "$out" \
  --resolution 60 --y-up "$@" | tee -- "$log"
rc=${PIPESTATUS[0]}
set -e
# meshvane-host measures from its Save-As call into the add-in to that call's return.
took=$(sed -n 's/^save as took: \(.*\)$/\1/p' -- "$log" | tr -d '\r' | head -1)
if [ $rc -eq 0 ]; then
  echo "sample.sh: wrote $out ($(stat -c %s -- "$out") bytes); the Save As took ${took:-an unknown time}"
else
  echo "sample.sh: meshvane-host failed (exit code $rc)" >&2
fi
exit $rc
