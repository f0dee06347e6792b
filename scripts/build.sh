#!/usr/bin/env bash
# Builds everything: the native build (package builder, portable tests), then the Windows builds,
# which put the package named by PACKAGE (default packages/sample) into the installer:
#   build/x86_64          Debug: the Windows unit tests and the end-to-end test programs
#   build/x86_64-release  the release build: dist/x86_64/setupwinbase.exe, the installer the
#                         Windows tests run, built exactly as the shipped one
#   build/i686            the release build: dist/i686/setupwinbase.exe, the shipped installer
# Each release build also writes its stub, dist/<arch>/setupwinbase-stub.exe, and makes the
# installer from it with fero-package make-installer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=$(cd "${PACKAGE:-$root/packages/sample}" && pwd)
jobs=$(nproc)
# The build type of every installer that ships or stands in for the shipped one in the tests;
# the options it takes are in CMakeLists.txt (FERO_RELEASE_BUILD_TYPE).
release=MinSizeRel

"$root/scripts/install-deps.sh"
"$root/scripts/build-gc.sh" x86_64
"$root/scripts/build-gc.sh" i686
"$root/scripts/build-zstd.sh" x86_64
"$root/scripts/build-zstd.sh" i686

cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build/native" -j "$jobs"

packager="$root/build/native/tools/fero-package"
[ -x "$packager" ] || packager=""
windows_build() {
  local dir=$1 arch=$2 type=$3
  shift 3
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="$type" -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" "$@" >/dev/null
}
# The release builds need only the installer and its stub.
windows_build x86_64-release x86_64 "$release" -DFERO_DIST_DIR="$root/dist/x86_64"
# The end-to-end tests compare the installer with its plain-payload twin.
cmake --build "$root/build/x86_64-release" -j "$jobs" --target setupwinbase setupwinbase_plain
windows_build i686 i686 "$release" -DFERO_DIST_DIR="$root/dist/i686"
# The emulated machine runs the shipped installer and these i686 test programs (tests/vm).
cmake --build "$root/build/i686" -j "$jobs" --target setupwinbase unit_tests crash_probe case_runner guest_win_tests
windows_build x86_64 x86_64 Debug -DFERO_DIST_DIR= -DFERO_TESTED_INSTALLER_DIR="$root/dist/x86_64"
cmake --build "$root/build/x86_64" -j "$jobs"
