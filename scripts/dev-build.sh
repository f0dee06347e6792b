#!/usr/bin/env bash
# A private pair of build folders for one developer working beside others in the same tree:
#   scripts/dev-build.sh NAME [native|x86_64|both] [ninja targets...]
# builds build/dev-NAME-native and/or build/dev-NAME-x86_64. Run Windows programs with
#   WINEPREFIX=$PWD/build/dev-NAME-prefix scripts/wine-run.sh build/dev-NAME-x86_64/win_tests.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1; which=${2:-both}; shift $(( $# >= 2 ? 2 : 1 ))
"$root/scripts/build-gc.sh" x86_64 >/dev/null
"$root/scripts/build-zstd.sh" x86_64 >/dev/null
if [ "$which" = native ] || [ "$which" = both ]; then
  dir="$root/build/dev-$name-native"
  [ -f "$dir/build.ninja" ] || cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$dir" -j 2 ${1:+--target "$@"}
fi
if [ "$which" = x86_64 ] || [ "$which" = both ]; then
  dir="$root/build/dev-$name-x86_64"
  packager="$root/build/dev-$name-native/tools/fero-package"
  [ -x "$packager" ] || packager=""
  [ -f "$dir/build.ninja" ] || cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Debug -DFERO_PACKAGER="$packager" >/dev/null
  cmake --build "$dir" -j 2 ${1:+--target "$@"}
fi
