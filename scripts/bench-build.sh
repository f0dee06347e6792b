#!/usr/bin/env bash
# Builds what the benchmarks run: a package of 300 files holding 100 MB (build/bench-placement),
# and, in build/bench-x86_64, the installer carrying it and the benchmark program, both optimised
# for size as the shipped installer is. Uses the native build's package builder.
#   scripts/bench-build.sh          (NATIVE_BUILD overrides build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${NATIVE_BUILD:-$root/build/native}
work=$root/build/bench-placement
x86=$root/build/bench-x86_64
packager=$native/tools/fero-package
[ -x "$packager" ] || { echo "no package builder at $packager: run scripts/build.sh first" >&2; exit 1; }

# The package: the sample's languages and agreements, the sample client as launcher (the build
# puts the real one in place of the small stand-in) and 299 more files, 100 MB in all.
total=104857600
files=300
package=$work/package
if [ ! -f "$work/package.v2" ]; then
  rm -rf "$work" && mkdir -p "$package/payload"
  cp -r "$root/packages/sample/messages" "$root/packages/sample/agreements" "$root/packages/sample/trust.xml" "$package/"
  sed '/<file /,$d' "$root/packages/sample/package.xml" > "$package/package.xml"
  left=$total
  for ((i = 0; i < files; i++)); do
    if ((i == 0)); then size=65536; name=FerovaneClient.exe
    elif ((i == files - 1)); then size=$left; name=$(printf 'sua-1010122-0-file%03d.bin' "$i")
    else size=$((4096 + (i * 7919) % 600000)); name=$(printf 'sua-1010122-0-file%03d.bin' "$i"); fi
    left=$((left - size))
    head -c "$size" /dev/urandom > "$package/payload/$name"
    echo "  <file name=\"$name\" time=\"1296058786000\"/>" >> "$package/package.xml"
  done
  echo '</package>' >> "$package/package.xml"
  touch "$work/package.v2"
fi

"$root/scripts/build-gc.sh" x86_64 >/dev/null
"$root/scripts/build-zstd.sh" x86_64 >/dev/null
cmake -S "$root" -B "$x86" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" \
  -DFERO_BENCH_PACKAGE_RESOURCES="$x86/package" >/dev/null
cmake --build "$x86" -j 2 --target setupwinbase placement_bench >/dev/null
