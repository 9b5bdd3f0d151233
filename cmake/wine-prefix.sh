#!/usr/bin/env bash
# Creates (once) a headless Wine prefix: null graphics driver, no crash debugger.
# Guarded by a lock so that parallel tests do not race on the first start.
set -u
prefix=$1
[ -f "$prefix/.meshvane-ready" ] && exit 0
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.meshvane-ready" ] && exit 0
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
{
  wineboot -i &&
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f &&
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f &&
  wineserver -w
} >"$prefix.setup.log" 2>&1 || { echo "wine prefix set-up failed; see $prefix.setup.log" >&2; exit 1; }
touch "$prefix/.meshvane-ready"
