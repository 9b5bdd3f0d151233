#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MESHVANE_BUILD:-$root/build}
"$root/tools/setup.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
