#!/usr/bin/env bash
# Download size: the shipped installer for the sample package (dist/i686/setupwinbase.exe, with
# the compressed payload), the same installer with the plain payload, and an installer made by
# NSIS 3 (Debian's nsis package, SetCompressor /SOLID lzma) that installs the same files. Prints
# the sizes, each one's code and data outside its package resources, and the ratios. Then the
# same for a realistic download: the sample with about 20 MB of real Windows programs and
# libraries added (Wine's own DLLs), the shipped stub's installer against NSIS.
#   scripts/bench-size.sh          (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
i686=$root/build/i686
shipped=$root/dist/i686/setupwinbase.exe
packager=$root/build/native/tools/fero-package
[ -f "$shipped" ] && [ -x "$packager" ] || { echo "run scripts/build.sh first" >&2; exit 1; }
command -v makensis >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nsis >/dev/null
work=$root/build/bench-size
rm -rf "$work" && mkdir -p "$work/files"

# The plain form of the shipped installer, made from the same shipped stub.
cmake --build "$i686" -j 2 --target setupwinbase_plain >/dev/null
cp "$root/dist/i686/setupwinbase_plain.exe" "$work/setupwinbase_plain.exe"

# The files the installers place: the sample's payload with the client built for i686.
sed -n 's/.*<file name="\([^"]*\)".*/\1/p' "$root/packages/sample/package.xml" | while read -r name; do
  cp "$root/packages/sample/payload/$name" "$work/files/$name"
done
# The client as the shipped installer carries it: stripped (dist/i686/FerovaneClient.exe).
cp "$root/dist/i686/FerovaneClient.exe" "$work/files/FerovaneClient.exe"
# make_nsis files_folder out.exe: an NSIS installer that places the folder's files.
make_nsis() {
  {
    echo 'Unicode true'
    echo 'SetCompressor /SOLID lzma'
    echo 'Name "Ferovane Streaming Services"'
    echo "OutFile \"$2\""
    echo 'RequestExecutionLevel user'
    echo 'InstallDir "$APPDATA\Ferovane\Ferovane Streaming Services"'
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    for file in "$1"/*; do echo "  File \"$file\""; done
    echo 'SectionEnd'
  } > "$2.nsi"
  makensis -V1 "$2.nsi" >/dev/null
}
make_nsis "$work/files" "$work/nsis-setup.exe"

kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The bytes of an installer's package resources, from the builder's inspect lines.
resources() {
  "$packager" inspect "$1" | sed -n 's/^[A-Za-z]* (resource 10[78]0[01], \([0-9]*\) bytes.*/\1/p' | awk '{s += $1} END {print s + 0}'
}
nsis=$(stat -c %s "$work/nsis-setup.exe")
files=$(cat "$work"/files/* | wc -c)
echo "the sample's files: $(kb "$files")"
echo "NSIS 3, solid LZMA: $(kb "$nsis")"
for installer in "$shipped" "$work/setupwinbase_plain.exe"; do
  size=$(stat -c %s "$installer")
  echo "$(basename "$installer") (i686): $(kb "$size"), without its package resources $(kb $((size - $(resources "$installer"))))," \
       "$(ratio "$size" "$nsis") times the NSIS installer (target at most 1.5 for the compressed form)"
done

# The realistic download: the sample's package with Wine's 64-bit DLLs added in name order until
# they hold 20 MB, as whole files.
real=$work/realistic
mkdir -p "$real/files"
cp -r "$root/packages/sample/." "$real/package"
cp "$work"/files/* "$real/files/"
added=0 dlls=0
for dll in $(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | sort); do
  [ "$added" -ge 20971520 ] && break
  name=$(basename "$dll")
  [ -e "$real/files/$name" ] && continue
  cp "$dll" "$real/files/$name"
  cp "$dll" "$real/package/payload/$name"
  sed -i "s#^</package>#  <file name=\"$name\" time=\"1296058786000\"/>\n</package>#" "$real/package/package.xml"
  added=$((added + $(stat -c %s "$dll"))) dlls=$((dlls + 1))
done
"$packager" make-installer --stub "$root/dist/i686/setupwinbase-stub.exe" --package "$real/package" \
  --payload-file "FerovaneClient.exe=$root/dist/i686/FerovaneClient.exe" --out "$real/setupwinbase.exe" >/dev/null
make_nsis "$real/files" "$real/nsis-setup.exe"
nsis=$(stat -c %s "$real/nsis-setup.exe")
size=$(stat -c %s "$real/setupwinbase.exe")
echo "realistic payload: the sample's files and $dlls of Wine's DLLs, $(ls "$real/files" | wc -l) files, $(kb "$(cat "$real"/files/* | wc -c)")"
echo "NSIS 3, solid LZMA: $(kb "$nsis")"
echo "setupwinbase.exe (i686): $(kb "$size"), its package resources $(kb "$(resources "$real/setupwinbase.exe")"),"\
     "$(ratio "$size" "$nsis") times the NSIS installer"
