#!/usr/bin/env bash
# Builds everything: the native build (package builder, portable tests), then the x86_64 and
# i686 Windows builds, which embed the package named by PACKAGE (default packages/sample).
#   dist/i686/setupwinbase.exe     the shipped installer
#   dist/x86_64/setupwinbase.exe   the same sources, the build the tests run under Wine
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=$(cd "${PACKAGE:-$root/packages/sample}" && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"
"$root/scripts/build-gc.sh" x86_64
"$root/scripts/build-gc.sh" i686
"$root/scripts/build-zstd.sh" x86_64
"$root/scripts/build-zstd.sh" i686

# The tests run the Debug builds (sanitizers natively, Wine for x86_64); the shipped i686 build is
# optimised for size.
cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build/native" -j "$jobs"

packager="$root/build/native/tools/fero-package"
[ -x "$packager" ] || packager=""
for arch in x86_64 i686; do
  cmake -S "$root" -B "$root/build/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE="$([ "$arch" = i686 ] && echo MinSizeRel || echo Debug)" \
    -DFERO_DIST_DIR="$root/dist/$arch" -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" >/dev/null
  if [ "$arch" = i686 ]; then
    # The shipped build needs only the installer; its tests cannot run on these machines.
    cmake --build "$root/build/$arch" -j "$jobs" --target setupwinbase
  else
    cmake --build "$root/build/$arch" -j "$jobs"
  fi
done
