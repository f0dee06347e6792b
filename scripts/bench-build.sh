#!/usr/bin/env bash
# Builds what the benchmarks run: a package of 300 files holding 100 MB (build/bench-placement),
# and, in build/bench-x86_64, the installer carrying it and the benchmark program, both optimised
# for size as the shipped installer is. Uses the native build's package builder.
#   scripts/bench-build.sh          (NATIVE_BUILD overrides build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${NATIVE_BUILD:-$root/build/native}
x86=$root/build/bench-x86_64
packager=$native/tools/fero-package
[ -x "$packager" ] || { echo "no package builder at $packager: run scripts/build.sh first" >&2; exit 1; }

package=$("$root/scripts/bench-package.sh")

"$root/scripts/build-gc.sh" x86_64 >/dev/null
cmake -S "$root" -B "$x86" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" \
  -DFERO_BENCH_PACKAGE_RESOURCES="$x86/package" >/dev/null
cmake --build "$x86" -j 2 --target setupwinbase placement_bench >/dev/null
