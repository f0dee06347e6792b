#!/usr/bin/env bash
# Makes sure $WINEPREFIX exists and a wineserver with Wine's own background processes keeps
# running for it, so later starts are fast. The background processes are started here, with
# their output sent nowhere: started by a test, they would inherit its output pipe and keep it
# open after the test ends, and whoever reads the pipe (ctest, tail) would wait forever.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # No prompts for the browser and .NET runtimes: the tests need neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
  # A program that dies of an unhandled exception just ends: Wine's debugger shows no crash
  # window (the crash tests fault on purpose, and under Xvfb nobody would close the window).
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
