#!/usr/bin/env bash
# End-to-end benchmark: a silent installation of a 100 MB, 300-file package into a fresh profile
# under Wine (as from the web page), from the compressed payload (setupwinbase.exe) and from the
# plain one (setupwinbase_plain.exe), next to a plain program that writes the same files with
# WriteFile; all timed from outside from start to exit, in turn. Prints every round, the best
# and the median of each, both installers' peak memory and the size of the shipped installer
# (dist/i686/setupwinbase.exe) without its package resources.
#   scripts/bench-install.sh [rounds] [random|compressible]
# The programs are built optimised for size, as the shipped installer is (scripts/bench-build.sh),
# and run in their own Wine prefix, build/bench-prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
kind=${2:-random}
x86=$root/build/bench-x86_64
"$root/scripts/bench-build.sh" "$kind"
export WINEPREFIX=${WINEPREFIX:-$root/build/bench-prefix}
# Wine mirrors every new start-menu shortcut into the Linux desktop's menus with a helper program;
# Windows has nothing like it, so the helper is switched off here.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine() { "$root/scripts/wine-run.sh" "$@"; }
bench=$x86/tests/bench/placement_bench.exe
compressed_installer=$x86/setupwinbase.exe
plain_installer=$x86/setupwinbase_plain.exe

appdata=$(wine cmd /c echo %APPDATA% | tr -d '\r')
forget() {
  # The client that a silent installation starts keeps running; it goes before its files.
  wine taskkill /f /im FerovaneClient.exe >/dev/null 2>&1 || true
  wine cmd /c rmdir /s /q "$appdata\\Ferovane" >/dev/null 2>&1 || true
  wine cmd /c rmdir /s /q "$appdata\\FerovaneBench" >/dev/null 2>&1 || true
  wine cmd /c rmdir /s /q "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Ferovane Streaming Services" >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\Ferovane' /f >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services' /f >/dev/null 2>&1 || true
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
best() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
max() { echo "$1 $2" | awk '{print ($1 > $2) ? $1 : $2}'; }
# Runs an installer silently, as from the web page, into a fresh profile; prints its measurement line.
install() {
  forget
  local line code
  line=$(wine "$bench" run "$1" -silent -accepteulaalways | tr -d '\r')
  code=$(echo "$line" | field exit_code)
  [ "$code" = 100 ] || { echo "$1 ended with $code, not 100" >&2; exit 1; }
  echo "$line"
}
all_plain=(); all_zst=(); all_bin=()
best_plain=; best_zst=; best_bin=; zst_peak=0; zst_ws=0; bin_peak=0; bin_ws=0; plain_peak=0
for ((r = 0; r < rounds; r++)); do
  forget
  plain=$(wine "$bench" run "$bench" plain "$appdata\\FerovaneBench" | tr -d '\r' | grep mode=run)
  zst=$(install "$compressed_installer")
  bin=$(install "$plain_installer")
  p=$(echo "$plain" | field seconds); z=$(echo "$zst" | field seconds); b=$(echo "$bin" | field seconds)
  all_plain+=("$p"); all_zst+=("$z"); all_bin+=("$b")
  best_plain=$(best "$best_plain" "$p"); best_zst=$(best "$best_zst" "$z"); best_bin=$(best "$best_bin" "$b")
  zst_peak=$(max "$zst_peak" "$(echo "$zst" | field peak_private_bytes)")
  zst_ws=$(max "$zst_ws" "$(echo "$zst" | field peak_working_set_bytes)")
  bin_peak=$(max "$bin_peak" "$(echo "$bin" | field peak_private_bytes)")
  bin_ws=$(max "$bin_ws" "$(echo "$bin" | field peak_working_set_bytes)")
  plain_peak=$(max "$plain_peak" "$(echo "$plain" | field peak_private_bytes)")
  echo "round $((r + 1)): plain WriteFile program ${p} s; silent installation, compressed payload ${z} s;" \
       "silent installation, plain payload ${b} s"
done
forget

mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
payload=$(stat -c %s "$x86/bench-package/plain/payload.bin")
compressed=$(stat -c %s "$x86/bench-package/compressed/payload.zst")
echo "package ($kind files): 300 files, payload $(mb "$payload"), compressed $(mb "$compressed")" \
     "($(ratio "$compressed" "$payload") of it)"
echo "best of $rounds: plain WriteFile program ${best_plain} s;" \
     "silent installation from the compressed payload ${best_zst} s, ratio $(ratio "$best_zst" "$best_plain") (target at most 1.1);" \
     "from the plain payload ${best_bin} s, ratio $(ratio "$best_bin" "$best_plain") (target at most 1.25)"
m_plain=$(median "${all_plain[@]}"); m_zst=$(median "${all_zst[@]}"); m_bin=$(median "${all_bin[@]}")
echo "median of $rounds: plain WriteFile program ${m_plain} s; compressed payload ${m_zst} s, ratio $(ratio "$m_zst" "$m_plain");" \
     "plain payload ${m_bin} s, ratio $(ratio "$m_bin" "$m_plain")"
echo "installer peak memory: compressed payload: private $(mb "$zst_peak"), working set $(mb "$zst_ws");" \
     "plain payload: private $(mb "$bin_peak"), working set $(mb "$bin_ws")" \
     "(the plain program: private $(mb "$plain_peak"))"

shipped=$root/dist/i686/setupwinbase.exe
if [ -f "$shipped" ]; then
  sizes=$("$root/build/native/tools/fero-package" inspect "$shipped" | sed -n 's/^[A-Za-z]* (resource 10[78]0[01], \([0-9]*\) bytes.*/\1/p')
  resources=$(echo "$sizes" | awk '{s += $1} END {print s + 0}')
  whole=$(stat -c %s "$shipped")
  echo "dist/i686/setupwinbase.exe: $(kb "$whole"), without its package resources $(kb $((whole - resources)))" \
       "(target at most 550 KB)"
else
  echo "dist/i686/setupwinbase.exe is not built: run scripts/build.sh for its size"
fi
