#!/usr/bin/env bash
# Writes a benchmark package once: the sample's languages and agreements, the sample client as
# launcher (the builds put the real one in place of the small stand-in) and more files, by default
# 300 files holding 100 MB in all. Prints the package folder.
#   scripts/bench-package.sh [random|compressible] [files] [megabytes]
# random: random bytes (build/bench-placement), which zstd stores as they are;
# compressible: stretches of the Windows DLLs that Wine ships (build/bench-placement-dll), which
# exercise the decoder as programs do. Other counts and sizes get folders of their own
# (build/bench-placement-<kind>-<files>-<megabytes>).
# File sizes vary from two thirds to four thirds of the mean.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-random}
files=${2:-300}
megabytes=${3:-100}
case "$kind" in
  random) work=$root/build/bench-placement ;;
  compressible) work=$root/build/bench-placement-dll ;;
  *) echo "usage: scripts/bench-package.sh [random|compressible] [files] [megabytes]" >&2; exit 2 ;;
esac
[[ "$files" =~ ^[1-9][0-9]*$ && "$megabytes" =~ ^[1-9][0-9]*$ ]] ||
  { echo "usage: scripts/bench-package.sh [random|compressible] [files] [megabytes]" >&2; exit 2; }
[ "$files" = 300 ] && [ "$megabytes" = 100 ] || work=$root/build/bench-placement-$kind-$files-$megabytes
package=$work/package
if [ ! -f "$work/package.v3" ]; then
  rm -rf "$work" && mkdir -p "$package/payload"
  cp -r "$root/packages/sample/messages" "$root/packages/sample/agreements" "$root/packages/sample/trust.xml" "$package/"
  sed '/<file /,$d' "$root/packages/sample/package.xml" > "$package/package.xml"
  source=/dev/urandom
  if [ "$kind" = compressible ]; then
    source=$work/dlls.list
    ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | sort > "$source"
  fi
  python3 - "$package" "$kind" "$source" "$files" $((megabytes * 1048576)) <<'EOF'
import sys
package, kind, source, files, total = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
if kind == "compressible":
    def stream():
        for name in open(source).read().split():
            with open(name, "rb") as dll:
                yield from iter(lambda: dll.read(1 << 20), b"")
    chunks, pending = stream(), b""
    def take(n):
        global pending
        while len(pending) < n:
            pending += next(chunks)
        piece, pending = pending[:n], pending[n:]
        return piece
else:
    random = open(source, "rb")
    take = random.read
weights = [1000 + (i * 7919) % 1000 for i in range(files)]
sizes = [total * w // sum(weights) for w in weights]
sizes[-1] += total - sum(sizes)
with open(package + "/package.xml", "a") as description:
    for i, size in enumerate(sizes):
        name = "FerovaneClient.exe" if i == 0 else "sua-1010122-0-file%04d.bin" % i
        with open(package + "/payload/" + name, "wb") as out:
            out.write(take(size))
        description.write('  <file name="%s" time="1296058786000"/>\n' % name)
    description.write("</package>\n")
EOF
  touch "$work/package.v3"
fi
echo "$package"
