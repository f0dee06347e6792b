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
  # A program that dies of an unhandled exception just ends: no debugger is started for it
  # (the crash tests fault on purpose, and a debugger with no one to talk to never returns).
  /usr/lib/wine/wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
