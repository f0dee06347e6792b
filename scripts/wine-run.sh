#!/usr/bin/env bash
# Runs a Windows program of the x86_64 build under Wine, in the test prefix.
# The prefix is made on first use; WINEPREFIX may name another one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
"$root/scripts/wine-prefix.sh"
exec /usr/lib/wine/wine64 "$@"
