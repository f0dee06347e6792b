#!/usr/bin/env bash
# Writes a benchmark package once: the sample's languages and agreements, the sample client as
# launcher (the builds put the real one in place of the small stand-in) and 299 more files, 300
# files holding 100 MB in all. Prints the package folder.
#   scripts/bench-package.sh [random|compressible]
# random: random bytes (build/bench-placement), which zstd stores as they are;
# compressible: stretches of the Windows DLLs that Wine ships (build/bench-placement-dll), which
# exercise the decoder as programs do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-random}
case "$kind" in
  random) work=$root/build/bench-placement ;;
  compressible) work=$root/build/bench-placement-dll ;;
  *) echo "usage: scripts/bench-package.sh [random|compressible]" >&2; exit 2 ;;
esac
total=104857600
files=300
package=$work/package
if [ ! -f "$work/package.v2" ]; then
  rm -rf "$work" && mkdir -p "$package/payload"
  cp -r "$root/packages/sample/messages" "$root/packages/sample/agreements" "$root/packages/sample/trust.xml" "$package/"
  sed '/<file /,$d' "$root/packages/sample/package.xml" > "$package/package.xml"
  if [ "$kind" = compressible ]; then
    dlls=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | sort)
    # shellcheck disable=SC2086
    exec 3< <(cat $dlls)
  fi
  left=$total
  for ((i = 0; i < files; i++)); do
    if ((i == 0)); then size=65536; name=FerovaneClient.exe
    elif ((i == files - 1)); then size=$left; name=$(printf 'sua-1010122-0-file%03d.bin' "$i")
    else size=$((4096 + (i * 7919) % 600000)); name=$(printf 'sua-1010122-0-file%03d.bin' "$i"); fi
    left=$((left - size))
    if [ "$kind" = compressible ]; then
      python3 -c 'import sys; sys.stdout.buffer.write(sys.stdin.buffer.read(int(sys.argv[1])))' "$size" <&3 > "$package/payload/$name"
    else
      head -c "$size" /dev/urandom > "$package/payload/$name"
    fi
    echo "  <file name=\"$name\" time=\"1296058786000\"/>" >> "$package/package.xml"
  done
  [ "$kind" = compressible ] && exec 3<&-
  echo '</package>' >> "$package/package.xml"
  touch "$work/package.v2"
fi
echo "$package"
