#!/usr/bin/env bash
# Placement benchmark: builds a package of 300 files holding 100 MB, embeds it into a program that
# places it the way the installer does, and compares under Wine with a plain program that writes
# the same files with WriteFile. Prints the times and the installer's peak memory, also for
# placement from a copy of the payload in the collector's heap (the installer's former way).
#   scripts/bench-placement.sh [rounds]
# Uses the native build's package builder and the x86_64 build (override with NATIVE_BUILD and
# X86_BUILD, e.g. build/dev-NAME-native and build/dev-NAME-x86_64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
native=${NATIVE_BUILD:-$root/build/native}
x86=${X86_BUILD:-$root/build/x86_64}
work=$root/build/bench-placement
packager=$native/tools/fero-package
[ -x "$packager" ] || { echo "no package builder at $packager: build the native build first" >&2; exit 1; }
[ -f "$x86/build.ninja" ] || { echo "no x86_64 build at $x86" >&2; exit 1; }

# The package: the sample's languages and agreements, and 300 payload files of 100 MB in all.
total=104857600
files=300
package=$work/package
if [ ! -f "$work/package.done" ]; then
  rm -rf "$work" && mkdir -p "$package/payload"
  cp -r "$root/packages/sample/messages" "$root/packages/sample/agreements" "$root/packages/sample/trust.xml" "$package/"
  sed '/<file /,$d' "$root/packages/sample/package.xml" > "$package/package.xml"
  left=$total
  for ((i = 0; i < files; i++)); do
    if ((i == files - 1)); then size=$left; name=FerovaneClient.exe
    else size=$((4096 + (i * 7919) % 600000)); name=$(printf 'sua-1010122-0-file%03d.bin' "$i"); fi
    left=$((left - size))
    head -c "$size" /dev/urandom > "$package/payload/$name"
    echo "  <file name=\"$name\" time=\"1296058786000\"/>" >> "$package/package.xml"
  done
  echo '</package>' >> "$package/package.xml"
  touch "$work/package.done"
fi
"$packager" build "$package" --out "$work/resources" >/dev/null

cmake -S "$root" -B "$x86" -DFERO_BENCH_PACKAGE_RESOURCES="$work/resources" >/dev/null
cmake --build "$x86" -j 2 --target placement_bench >/dev/null

run() { "$root/scripts/wine-run.sh" "$x86/tests/bench/placement_bench.exe" "$1" 'C:\users\Public\FerovaneBench' | tr -d '\r'; }
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
best() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
best_install=; best_plain=; best_copied=; peak=0; ws=0; copied_peak=0
for ((r = 0; r < rounds; r++)); do
  plain=$(run plain); install=$(run install); copied=$(run installcopy); copy=$(run plaincopy)
  p=$(echo "$plain" | field seconds); i=$(echo "$install" | field seconds); c=$(echo "$copied" | field seconds)
  best_plain=$(best "$best_plain" "$p"); best_install=$(best "$best_install" "$i"); best_copied=$(best "$best_copied" "$c")
  peak=$(echo "$install" | field peak_private_bytes)
  ws=$(echo "$install" | field peak_working_set_bytes)
  copied_peak=$(echo "$copied" | field peak_private_bytes)
  echo "round $((r + 1)): plain WriteFile ${p} s; installer ${i} s (loading the resource $(echo "$install" | field load_seconds) s," \
       "placing $(echo "$install" | field place_seconds) s); installer from a heap copy ${c} s;" \
       "plain WriteFile from a copy in the collector's heap $(echo "$copy" | field seconds) s"
done
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "payload: $files files, $(mb $total)"
echo "best of $rounds: plain WriteFile ${best_plain} s, installer placement ${best_install} s (resource look-up included)," \
     "ratio $(ratio "$best_install" "$best_plain") (target at most 1.25)"
echo "placement from a heap copy of the payload: ${best_copied} s, ratio $(ratio "$best_copied" "$best_plain")," \
     "peak private $(mb "$copied_peak")"
echo "installer peak memory: private $(mb "$peak"), working set $(mb "$ws"), payload $(mb $total)"
