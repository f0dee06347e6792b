#!/usr/bin/env bash
# End-to-end benchmark: a silent installation of a 100 MB, 300-file package into a fresh profile
# under Wine (as from the web page, and installing only), next to a plain program that writes the
# same files with WriteFile; all timed from outside from start to exit. Prints the times, the installer's peak memory and the size of the
# shipped installer (dist/i686/setupwinbase.exe) without its two package resources.
#   scripts/bench-install.sh [rounds]
# The programs are built optimised for size, as the shipped installer is (scripts/bench-build.sh),
# and run in their own Wine prefix, build/bench-prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
x86=$root/build/bench-x86_64
"$root/scripts/bench-build.sh"
export WINEPREFIX=${WINEPREFIX:-$root/build/bench-prefix}
# Wine mirrors every new start-menu shortcut into the Linux desktop's menus with a helper program;
# Windows has nothing like it, so the helper is switched off here.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine() { "$root/scripts/wine-run.sh" "$@"; }
bench=$x86/tests/bench/placement_bench.exe
installer=$x86/setupwinbase.exe

appdata=$(wine cmd /c echo %APPDATA% | tr -d '\r')
forget() {
  # The client that a silent installation starts keeps running; it goes before its files.
  wine taskkill /f /im FerovaneClient.exe >/dev/null 2>&1 || true
  wine cmd /c rmdir /s /q "$appdata\\Ferovane" >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\Ferovane' /f >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services' /f >/dev/null 2>&1 || true
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
best() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
max() { echo "$1 $2" | awk '{print ($1 > $2) ? $1 : $2}'; }
# Runs the installer with the given options into a fresh profile; prints its measurement line.
install() {
  forget
  local line code
  line=$(wine "$bench" run "$installer" "$@" | tr -d '\r')
  code=$(echo "$line" | field exit_code)
  [ "$code" = 100 ] || { echo "the installer ended with $code, not 100" >&2; exit 1; }
  echo "$line"
}
best_plain=; best_install=; best_only=; peak=0; ws=0; plain_peak=0
for ((r = 0; r < rounds; r++)); do
  forget
  plain=$(wine "$bench" run "$bench" plain "$appdata\\FerovaneBench" | tr -d '\r' | grep mode=run)
  # As from the web page: the installer starts the client and ends.
  silent=$(install -silent -accepteulaalways)
  # Installing only: the installer waits for the client, which ends at once.
  only=$(install -silent -accepteulaalways -installonly)
  p=$(echo "$plain" | field seconds); i=$(echo "$silent" | field seconds); o=$(echo "$only" | field seconds)
  best_plain=$(best "$best_plain" "$p"); best_install=$(best "$best_install" "$i"); best_only=$(best "$best_only" "$o")
  for line in "$silent" "$only"; do
    peak=$(max "$peak" "$(echo "$line" | field peak_private_bytes)")
    ws=$(max "$ws" "$(echo "$line" | field peak_working_set_bytes)")
  done
  plain_peak=$(max "$plain_peak" "$(echo "$plain" | field peak_private_bytes)")
  echo "round $((r + 1)): plain WriteFile program ${p} s; silent installation ${i} s;" \
       "silent installation with -installonly ${o} s"
done
forget

mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
payload=$(stat -c %s "$x86/package/payload.bin")
echo "package: 300 files, $(mb "$payload")"
echo "best of $rounds: plain WriteFile program ${best_plain} s, silent installation ${best_install} s," \
     "ratio $(ratio "$best_install" "$best_plain") (target at most 1.25)"
echo "silent installation with -installonly (waits for the launcher to start and end): ${best_only} s," \
     "ratio $(ratio "$best_only" "$best_plain")"
echo "installer peak memory: private $(mb "$peak"), working set $(mb "$ws"), payload $(mb "$payload")" \
     "(the plain program, which carries the same payload: private $(mb "$plain_peak"))"

shipped=$root/dist/i686/setupwinbase.exe
if [ -f "$shipped" ]; then
  sizes=$("$root/build/native/tools/fero-package" inspect "$shipped" | sed -n 's/^[A-Za-z]* (resource 10[78]00, \([0-9]*\) bytes.*/\1/p')
  resources=$(echo "$sizes" | awk '{s += $1} END {print s + 0}')
  whole=$(stat -c %s "$shipped")
  echo "dist/i686/setupwinbase.exe: $(kb "$whole"), without its package resources $(kb $((whole - resources)))" \
       "(target at most 400 KB)"
else
  echo "dist/i686/setupwinbase.exe is not built: run scripts/build.sh for its size"
fi
