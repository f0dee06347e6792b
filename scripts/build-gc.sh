#!/usr/bin/env bash
# Builds the collector (libgc) for one Windows target from Debian's source package, optimised for
# size with every function in a section of its own, so that the shipped build's linker drops the
# ones the installer never calls.
# Usage: scripts/build-gc.sh i686|x86_64   -> .cache/gc/lean-<arch>/{include,lib}
# The result is cached and rebuilt when the flags below change. Several work trees may share
# .cache and run this at once: each builds in a folder of its own and moves the finished result
# into place in one rename.
set -euo pipefail
arch=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
prefix="$cache/gc/lean-$arch"
# Not -fdata-sections: the linker would then put the collector's large zeroed tables into the
# file instead of leaving them to be allocated at start-up. The C library's own printf, not
# MinGW's: the collector formats only its diagnostics, and MinGW's would add 24 KB.
cflags="-ffunction-sections -D__USE_MINGW_ANSI_STDIO=0"
# No C++ exception ever unwinds through the collector (it calls back into the program only to
# report a fatal error, which raises a system exception), so on i686, where unwinding uses these
# tables alone, it carries none. x86_64 keeps them: the system's own exception dispatch walks
# the stack through them.
[ "$arch" = i686 ] && cflags="$cflags -fno-asynchronous-unwind-tables -fno-unwind-tables"
# Without what the installer never uses (14 KB in the i686 image): finalizers, incremental
# collection and its timing, the Java allocators; and the collector reads no GC_*
# environment variables, so the environment a user starts the installer in cannot change how its
# heap behaves.
cflags="$cflags -DGC_NO_FINALIZATION -DGC_DISABLE_INCREMENTAL -DNO_CLOCK -DNO_GETENV"
options="-Denable_java_finalization=OFF -Denable_gcj_support=OFF -Denable_disclaim=OFF"
flags="-DCMAKE_BUILD_TYPE=MinSizeRel $cflags $options"
[ -f "$prefix/lib/libgc.a" ] && [ "$(cat "$prefix/build-flags.txt" 2>/dev/null)" = "$flags" ] && exit 0

mkdir -p "$cache/src" "$cache/gc"
tarball=$(ls "$cache"/src/libgc_*.orig.tar.gz 2>/dev/null | head -n 1 || true)
if [ -z "$tarball" ]; then
  download=$(mktemp -d "$cache/gc/download.XXXXXX")
  (cd "$download" && apt-get source --download-only libgc >/dev/null)
  mv -f "$download"/libgc_*.orig.tar.gz "$cache/src/"
  rm -rf "$download"
  tarball=$(ls "$cache"/src/libgc_*.orig.tar.gz | head -n 1)
fi

work=$(mktemp -d "$cache/gc/build-$arch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
tar -xzf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_INSTALL_PREFIX="$work/out" \
  -DBUILD_SHARED_LIBS=OFF -Denable_cplusplus=OFF -Denable_threads=OFF \
  -Denable_docs=OFF -Dbuild_tests=OFF -Denable_large_config=ON $options >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"
cmake --install "$work/build" >"$work/install.log"
echo "$flags" > "$work/out/build-flags.txt"

# Another run may have finished first; the newer result replaces an outdated one.
if [ -d "$prefix" ] && [ "$(cat "$prefix/build-flags.txt" 2>/dev/null)" != "$flags" ]; then
  mv "$prefix" "$work/old" 2>/dev/null || true
fi
mv -T "$work/out" "$prefix" 2>/dev/null || true
echo "collector built for $arch in $prefix"
