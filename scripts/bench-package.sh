#!/usr/bin/env bash
# Writes the benchmarks' package once: the sample's languages and agreements, the sample client
# as launcher (the builds put the real one in place of the small stand-in) and 299 more files,
# 300 files holding 100 MB in all. Prints the package folder (build/bench-placement/package).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/bench-placement
total=104857600
files=300
package=$work/package
if [ ! -f "$work/package.v2" ]; then
  rm -rf "$work" && mkdir -p "$package/payload"
  cp -r "$root/packages/sample/messages" "$root/packages/sample/agreements" "$root/packages/sample/trust.xml" "$package/"
  sed '/<file /,$d' "$root/packages/sample/package.xml" > "$package/package.xml"
  left=$total
  for ((i = 0; i < files; i++)); do
    if ((i == 0)); then size=65536; name=FerovaneClient.exe
    elif ((i == files - 1)); then size=$left; name=$(printf 'sua-1010122-0-file%03d.bin' "$i")
    else size=$((4096 + (i * 7919) % 600000)); name=$(printf 'sua-1010122-0-file%03d.bin' "$i"); fi
    left=$((left - size))
    head -c "$size" /dev/urandom > "$package/payload/$name"
    echo "  <file name=\"$name\" time=\"1296058786000\"/>" >> "$package/package.xml"
  done
  echo '</package>' >> "$package/package.xml"
  touch "$work/package.v2"
fi
echo "$package"
