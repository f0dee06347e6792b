#!/usr/bin/env bash
# Assembling benchmark: fero-package make-installer writing the 100 MB, 300-file benchmark
# package (scripts/bench-package.sh) into the shipped stub with the plain payload, next to cp
# copying the same bytes (the package's files, and the finished installer) and cat writing the
# installer's bytes through a program's buffer, as the builder does (cp may copy inside the
# kernel). Prints the best of some rounds, then the time of one make-installer with the default,
# compressed payload, whose cost is the compression (zstd level 19).
#   scripts/bench-assemble.sh [rounds]
# The builder is an optimised native build (build/bench-native, without sanitizers) unless
# BUILDER names another; the stub is dist/i686/setupwinbase-stub.exe unless STUB names another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
package=$("$root/scripts/bench-package.sh")
stub=${STUB:-$root/dist/i686/setupwinbase-stub.exe}
[ -f "$stub" ] || { echo "no stub at $stub: run scripts/build.sh first" >&2; exit 1; }
builder=${BUILDER:-}
if [ -z "$builder" ]; then
  native=$root/build/bench-native
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERO_SANITIZE=OFF >/dev/null
  cmake --build "$native" -j 2 --target fero-package >/dev/null
  builder=$native/tools/fero-package
fi
work=$root/build/bench-assemble
rm -rf "$work" && mkdir -p "$work"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'; }
best() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
assemble() { "$builder" make-installer --stub "$stub" --package "$package" --out "$work/setup.exe" --plain; }
assemble_compressed() { "$builder" make-installer --stub "$stub" --package "$package" --out "$work/setup-compressed.exe"; }
copy_files() { rm -rf "$work/copy" && cp -r "$package/payload" "$work/copy"; }
copy_installer() { cp "$work/setup.exe" "$work/copy.exe"; }
cat_installer() { cat "$work/setup.exe" > "$work/cat.exe"; }

# One unmeasured round puts the package into the page cache.
assemble >/dev/null; copy_files
best_assemble=; best_files=; best_installer=; best_cat=
for ((r = 0; r < rounds; r++)); do
  a=$(seconds assemble); f=$(seconds copy_files); i=$(seconds copy_installer); c=$(seconds cat_installer)
  best_assemble=$(best "$best_assemble" "$a"); best_files=$(best "$best_files" "$f"); best_installer=$(best "$best_installer" "$i")
  best_cat=$(best "$best_cat" "$c")
  echo "round $((r + 1)): make-installer ${a} s; cp of the package's files ${f} s; cp of the installer ${i} s; cat of the installer ${c} s"
done
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "package: 300 files, $(mb "$(du -sb "$package/payload" | cut -f1)"); installer $(mb "$(stat -c %s "$work/setup.exe")") from $(basename "$stub")"
echo "best of $rounds: make-installer --plain ${best_assemble} s; cp of the package's files ${best_files} s" \
     "(ratio $(ratio "$best_assemble" "$best_files")); cp of the installer ${best_installer} s" \
     "(ratio $(ratio "$best_assemble" "$best_installer")); cat of the installer ${best_cat} s" \
     "(ratio $(ratio "$best_assemble" "$best_cat")); target: about the time it takes to write the file"
echo "make-installer with the compressed payload (the default): $(seconds assemble_compressed) s, installer" \
     "$(mb "$(stat -c %s "$work/setup-compressed.exe")")"
