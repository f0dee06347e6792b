#!/usr/bin/env bash
# Builds what the benchmarks run: a package of 300 files holding 100 MB, and, in
# build/bench-x86_64, the installer carrying it compressed, the same installer with the plain
# payload (setupwinbase_plain.exe) and the benchmark programs carrying either form, all optimised
# for size as the shipped installer is. Uses the native build's package builder.
#   scripts/bench-build.sh [random|compressible]     (NATIVE_BUILD overrides build/native)
# random: random bytes (build/bench-placement), which zstd stores as they are;
# compressible: stretches of the Windows DLLs that Wine ships (build/bench-placement-dll), which
# exercise the decoder as programs do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-random}
native=${NATIVE_BUILD:-$root/build/native}
x86=$root/build/bench-x86_64
packager=$native/tools/fero-package
[ -x "$packager" ] || { echo "no package builder at $packager: run scripts/build.sh first" >&2; exit 1; }

package=$("$root/scripts/bench-package.sh" "$kind")

"$root/scripts/build-gc.sh" x86_64 >/dev/null
"$root/scripts/build-zstd.sh" x86_64 >/dev/null
cmake -S "$root" -B "$x86" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64-win32.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" \
  -DFERO_BENCH_PACKAGE_RESOURCES="$x86/bench-package" >/dev/null
cmake --build "$x86" -j 2 --target setupwinbase setupwinbase_plain placement_bench placement_bench_compressed >/dev/null
