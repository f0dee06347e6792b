#!/usr/bin/env bash
# Builds the collector (libgc) for one Windows target from Debian's source package.
# Usage: scripts/build-gc.sh i686|x86_64   -> .cache/gc/<arch>/{include,lib}
# The result is cached; delete .cache/gc/<arch> to build it again.
set -euo pipefail
arch=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
prefix="$cache/gc/$arch"
[ -f "$prefix/lib/libgc.a" ] && exit 0

mkdir -p "$cache/src"
tarball=$(ls "$cache"/src/libgc_*.orig.tar.gz 2>/dev/null | head -n 1 || true)
if [ -z "$tarball" ]; then
  (cd "$cache/src" && apt-get source --download-only libgc >/dev/null)
  tarball=$(ls "$cache"/src/libgc_*.orig.tar.gz | head -n 1)
fi

work="$cache/gc-build-$arch"
rm -rf "$work" && mkdir -p "$work/src"
tar -xzf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -Denable_cplusplus=OFF -Denable_threads=OFF \
  -Denable_docs=OFF -Dbuild_tests=OFF -Denable_large_config=ON >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"
cmake --install "$work/build" >"$work/install.log"
rm -rf "$work"
echo "collector built for $arch in $prefix"
