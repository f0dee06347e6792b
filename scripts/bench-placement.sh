#!/usr/bin/env bash
# Placement benchmark: builds a package of 300 files holding 100 MB, embeds it in both forms into
# a program that places it the way the installer does, and compares under Wine with a plain
# program that writes the same files with WriteFile. Prints the times and the peak memory of
# placing the plain payload (resource 10700) and of decoding the compressed one (10701) into the
# files, also for placement from a copy of the payload in the collector's heap (the installer's
# former way).
#   scripts/bench-placement.sh [rounds] [random|compressible]
# The programs are built optimised for size, as the shipped installer is (scripts/bench-build.sh),
# and run in their own Wine prefix, build/bench-prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
kind=${2:-random}
x86=$root/build/bench-x86_64
"$root/scripts/bench-build.sh" "$kind"
export WINEPREFIX=${WINEPREFIX:-$root/build/bench-prefix}
total=$(stat -c %s "$x86/bench-package/plain/payload.bin")
compressed=$(stat -c %s "$x86/bench-package/compressed/payload.zst")
files=300

# The compressed payload is placed by the program that carries it.
run() {
  local program=placement_bench
  [ "$1" = installzst ] && program=placement_bench_compressed
  "$root/scripts/wine-run.sh" "$x86/tests/bench/$program.exe" "$1" 'C:\users\Public\FerovaneBench' | tr -d '\r'
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
best() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
best_install=; best_zst=; best_plain=; best_copied=; peak=0; ws=0; zst_peak=0; zst_ws=0; copied_peak=0
for ((r = 0; r < rounds; r++)); do
  plain=$(run plain); install=$(run install); zst=$(run installzst); copied=$(run installcopy); copy=$(run plaincopy)
  p=$(echo "$plain" | field seconds); i=$(echo "$install" | field seconds); z=$(echo "$zst" | field seconds)
  c=$(echo "$copied" | field seconds)
  best_plain=$(best "$best_plain" "$p"); best_install=$(best "$best_install" "$i"); best_zst=$(best "$best_zst" "$z")
  best_copied=$(best "$best_copied" "$c")
  peak=$(echo "$install" | field peak_private_bytes)
  ws=$(echo "$install" | field peak_working_set_bytes)
  zst_peak=$(echo "$zst" | field peak_private_bytes)
  zst_ws=$(echo "$zst" | field peak_working_set_bytes)
  copied_peak=$(echo "$copied" | field peak_private_bytes)
  echo "round $((r + 1)): plain WriteFile ${p} s; installer, plain payload ${i} s (loading the resource $(echo "$install" | field load_seconds) s," \
       "placing $(echo "$install" | field place_seconds) s); installer, compressed payload ${z} s; installer from a heap copy ${c} s;" \
       "plain WriteFile from a copy in the collector's heap $(echo "$copy" | field seconds) s"
done
"$root/scripts/wine-run.sh" cmd /c rmdir /s /q 'C:\users\Public\FerovaneBench' >/dev/null 2>&1 || true
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "payload ($kind files): $files files, $(mb "$total") (with the package's entry headers), compressed $(mb "$compressed")" \
     "($(ratio "$compressed" "$total") of it)"
echo "best of $rounds: plain WriteFile ${best_plain} s, installer placement ${best_install} s (resource look-up included)," \
     "ratio $(ratio "$best_install" "$best_plain") (target at most 1.25)"
echo "installer placement decoding the compressed payload: ${best_zst} s, ratio $(ratio "$best_zst" "$best_plain") (target at most 1.1)"
echo "placement from a heap copy of the payload: ${best_copied} s, ratio $(ratio "$best_copied" "$best_plain")," \
     "peak private $(mb "$copied_peak")"
echo "installer peak memory: plain payload: private $(mb "$peak"), working set $(mb "$ws");" \
     "compressed payload: private $(mb "$zst_peak"), working set $(mb "$zst_ws"); payload $(mb "$total")"
