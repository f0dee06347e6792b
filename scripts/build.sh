#!/usr/bin/env bash
# Builds the installer and what it needs:
#   scripts/build.sh [all|installer|release]
# all (the default): everything the tests need:
#   build/native          the package builder build/native/tools/fero-package, optimised, without
#                         sanitizers: the one release engineers run and the builds use
#   build/native-asan     the portable core's tests, the builder's tests and a builder of its own,
#                         with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/x86_64          Debug: the Windows unit tests and the end-to-end test programs
#   build/x86_64-release  the release build: dist/x86_64/setupwinbase.exe, the installer the
#                         Windows tests run, built exactly as the shipped one
#   build/i686            the release build: dist/i686/setupwinbase.exe, the shipped installer
#   build/i686-tests      the i686 test programs that run in the emulated machine (tests/vm)
# installer: only the builder and dist/x86_64 (what scripts/run-sample.sh runs under Wine).
# release: only the builder and dist/i686: the stub, the installer and the sample client
#   (dist/i686/FerovaneClient.exe) that a release engineer needs.
# Each release build also writes its stub, dist/<arch>/setupwinbase-stub.exe, and makes the
# installer from it with fero-package make-installer, which PACKAGE (default packages/sample)
# is written into.
set -euo pipefail
what=${1:-all}
case $what in all|installer|release) ;; *) echo "usage: scripts/build.sh [all|installer|release]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
package=$(cd "${PACKAGE:-$root/packages/sample}" && pwd)
jobs=$(nproc)
# The build type of every installer that ships or stands in for the shipped one in the tests;
# the options it takes are in CMakeLists.txt (FERO_RELEASE_BUILD_TYPE).
release=MinSizeRel

"$root/scripts/install-deps.sh"
archs="x86_64 i686"
[ "$what" = installer ] && archs=x86_64
[ "$what" = release ] && archs=i686
for arch in $archs; do
  "$root/scripts/build-gc.sh" "$arch"
  "$root/scripts/build-zstd.sh" "$arch"
done

cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERO_SANITIZE=OFF >/dev/null
cmake --build "$root/build/native" -j "$jobs" --target fero-package
if [ "$what" = all ]; then
  cmake -S "$root" -B "$root/build/native-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFERO_SANITIZE=ON >/dev/null
  cmake --build "$root/build/native-asan" -j "$jobs"
fi

packager="$root/build/native/tools/fero-package"
[ -x "$packager" ] || packager=""
# windows_build dir toolchain type [cmake options...]: the toolchain is cmake/mingw-<toolchain>.cmake.
windows_build() {
  local dir=$1 toolchain=$2 type=$3
  shift 3
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE="$type" -DFERO_PACKAGE_DIR="$package" -DFERO_PACKAGER="$packager" "$@" >/dev/null
}
# The release builds need only the installer and its stub. They use the compilers of the Windows
# thread model: their C++ runtime needs no POSIX thread library, 24 KB less in the i686 image.
if [ "$what" != release ]; then
  windows_build x86_64-release x86_64-win32 "$release" -DFERO_DIST_DIR="$root/dist/x86_64"
  # The end-to-end tests compare the installer with its plain-payload twin.
  targets=setupwinbase
  [ "$what" = all ] && targets="setupwinbase setupwinbase_plain"
  # shellcheck disable=SC2086
  cmake --build "$root/build/x86_64-release" -j "$jobs" --target $targets
fi
if [ "$what" != installer ]; then
  windows_build i686 i686-win32 "$release" -DFERO_DIST_DIR="$root/dist/i686"
  cmake --build "$root/build/i686" -j "$jobs" --target setupwinbase
fi
if [ "$what" = all ]; then
  # The i686 test programs that the emulated machine runs beside the shipped installer (tests/vm),
  # built the same way but with the POSIX thread model's compilers, which GoogleTest needs, and
  # without link-time optimisation (CMakeLists.txt says why).
  windows_build i686-tests i686 "$release" -DFERO_DIST_DIR= -DFERO_LINK_TIME_OPTIMISATION=OFF
  cmake --build "$root/build/i686-tests" -j "$jobs" --target unit_tests crash_probe case_runner guest_win_tests
  windows_build x86_64 x86_64 Debug -DFERO_DIST_DIR= -DFERO_TESTED_INSTALLER_DIR="$root/dist/x86_64"
  cmake --build "$root/build/x86_64" -j "$jobs"
fi
