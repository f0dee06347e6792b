#!/usr/bin/env bash
# Makes sure $WINEPREFIX exists and a wineserver keeps running for it, so later starts are fast.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # No prompts for the browser and .NET runtimes: the tests need neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi
/usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
