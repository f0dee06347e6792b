#!/usr/bin/env bash
# Builds the zstd decoder (decoding only, static, without the larger decoding variants) for one
# Windows target from Debian's source package.
# Usage: scripts/build-zstd.sh i686|x86_64   -> .cache/zstd/lto-<arch>/{include,lib}
# The result is cached and rebuilt when the flags below change. Several work trees may share
# .cache and run this at once: each downloads and builds in a folder of its own and moves the
# finished result into place in one rename.
set -euo pipefail
arch=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/zstd"
prefix="$cache/lto-$arch"

# The installer only decodes. HUF_FORCE_DECOMPRESS_X1 and ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT
# keep one of each pair of decoding loops; legacy formats and threads are never needed. Error
# strings stay: they name a decoding failure in the log. The loops that touch every byte (literals,
# sequences, the checksum) are built with -O2: with -Os they decode a third slower, and decoding
# is most of what placing a compressed payload costs. The rest (frame headers, tables, the API)
# runs once per block or frame and is built for size, 10 KB less in the i686 image.
# The objects built for size carry the compiler's intermediate code beside their machine code:
# the release builds optimise them with the program when it is linked, so the functions the
# installer never calls are gone before unwind tables are written for them (the linker keeps
# every function of an object whose unwind tables it keeps: 9 KB in the i686 image). Builds
# without link-time optimisation use the machine code. The per-byte loops stay plain machine
# code: optimised again at the link, they decoded measurably slower.
flags="-ffunction-sections -fdata-sections -DXXH_NAMESPACE=ZSTD_ -DZSTD_LEGACY_SUPPORT=0 -DZSTD_TRACE=0
-DHUF_FORCE_DECOMPRESS_X1 -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT"
flags=$(echo $flags)
hot="xxhash zstd_decompress_block huf_decompress"
key="$flags -O2 for: $hot, -Os -flto -ffat-lto-objects otherwise"
[ -f "$prefix/lib/libzstd.a" ] && [ "$(cat "$prefix/build-flags.txt" 2>/dev/null)" = "$key" ] && exit 0

mkdir -p "$cache/src"
tarball=$(ls "$cache"/src/libzstd_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1 || true)
if [ -z "$tarball" ]; then
  download=$(mktemp -d "$cache/download.XXXXXX")
  # The newest source may not be served (a security update's); then an earlier version of it.
  versions=$(apt-cache showsrc libzstd 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V)
  for version in "" $versions; do
    (cd "$download" && apt-get source --download-only "libzstd${version:+=$version}" >/dev/null 2>&1) && break || true
  done
  for file in "$download"/libzstd_*.orig.tar.*; do
    if [ -e "$file" ] && [ "${file%.asc}" = "$file" ]; then mv -f "$file" "$cache/src/"; fi
  done
  rm -rf "$download"
  tarball=$(ls "$cache"/src/libzstd_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1 || true)
  [ -n "$tarball" ] || { echo "could not fetch Debian's libzstd source package" >&2; exit 1; }
fi

work=$(mktemp -d "$cache/build-$arch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/obj" "$work/out/lib" "$work/out/include"
tar -xf "$tarball" -C "$work/src" --strip-components=1
lib="$work/src/lib"
cc=$arch-w64-mingw32-gcc-posix
for source in "$lib"/common/{entropy_common,error_private,fse_decompress,xxhash,zstd_common}.c "$lib"/decompress/*.c; do
  name=$(basename "${source%.c}")
  level="-Os -flto -ffat-lto-objects"
  case " $hot " in *" $name "*) level=-O2 ;; esac
  # shellcheck disable=SC2086
  $cc $level $flags -c "$source" -o "$work/obj/$name.o"
done
# The archive's index must list the symbols of the intermediate code too: gcc-ar adds them.
$arch-w64-mingw32-gcc-ar-posix rcs "$work/out/lib/libzstd.a" "$work"/obj/*.o
cp "$lib/zstd.h" "$lib/zstd_errors.h" "$work/out/include/"
echo "$key" > "$work/out/build-flags.txt"

# Another run may have finished first; the newer result replaces an outdated one.
if [ -d "$prefix" ] && [ "$(cat "$prefix/build-flags.txt" 2>/dev/null)" != "$key" ]; then
  mv "$prefix" "$work/old" 2>/dev/null || true
fi
mv -T "$work/out" "$prefix" 2>/dev/null || true
echo "zstd decoder built for $arch in $prefix"
