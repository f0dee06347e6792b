#!/usr/bin/env bash
# Installation time against NSIS: a silent installation into a fresh profile under Wine by our
# installer and by an NSIS 3 installer that does the same visible work (the same files into the
# same folder, the uninstall entry and the install record with the same values, the three
# start-menu shortcuts, the client started at the end), for the sample package and for packages
# of 30, 300 and 3000 files holding 30 MB in all. The two run in turn, each timed from inside
# Wine from its start to its exit; prints every pair, then the medians and the median ratio.
#   scripts/bench-nsis.sh [rounds] [random|compressible] [cases...]
# cases: sample 30 300 3000 (the default: all four). The generated packages hold stretches of
# the DLLs that Wine ships (compressible, the default) or random bytes. Our installer is built
# optimised for size as the shipped one is (scripts/bench-build.sh), stripped, and made from its
# stub like a release; the NSIS one is a 64-bit installer like it (Debian's makensis, target
# amd64-unicode, solid LZMA), since these machines run 64-bit Windows programs only. Both run in
# build/bench-prefix; between runs the client is ended and the folders and keys are removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
kind=${2:-compressible}
shift $(($# < 2 ? $# : 2))
cases=${*:-sample 30 300 3000}
x86=$root/build/bench-x86_64
work=$root/build/bench-nsis
packager=$root/build/native/tools/fero-package
"$root/scripts/bench-build.sh" "$kind"
command -v makensis >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nsis >/dev/null
export WINEPREFIX=${WINEPREFIX:-$root/build/bench-prefix}
# Wine mirrors every new start-menu shortcut into the Linux desktop's menus with a helper program;
# Windows has nothing like it, so the helper is switched off here.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine() { "$root/scripts/wine-run.sh" "$@"; }
windows_path() { echo "Z:$1" | tr / '\\'; }
rm -rf "$work" && mkdir -p "$work"

# The stub and the client as they ship: stripped.
stub=$work/setupwinbase-stub.exe
client=$x86/stripped/FerovaneClient.exe
x86_64-w64-mingw32-strip -o "$stub" "$x86/setupwinbase-stub.exe"
"$packager" protect "$stub" >/dev/null

product="Ferovane Streaming Services"
uninstall_key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
record_key="Software\\Ferovane\\$product\\Demo Version"
programs="%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\$product"
cat > "$work/forget.bat" <<EOF
@echo off
rem The client that a silent installation starts keeps running; it goes before its files.
taskkill /f /im FerovaneClient.exe >nul 2>&1
rmdir /s /q "%APPDATA%\\Ferovane" >nul 2>&1
rmdir /s /q "$programs" >nul 2>&1
reg delete "HKCU\\Software\\Ferovane" /f >nul 2>&1
reg delete "HKCU\\$uninstall_key" /f >nul 2>&1
exit 0
EOF
forget() { wine cmd /c "$(windows_path "$work/forget.bat")" >/dev/null 2>&1 </dev/null || true; }

# make_case name package: both installers of one package, in $work/name.
make_case() {
  local dir=$work/$1 package=$2 name
  mkdir -p "$dir/files"
  "$packager" make-installer --stub "$stub" --package "$package" --payload-file "FerovaneClient.exe=$client" \
    --out "$dir/setupwinbase.exe" >/dev/null 2>&1
  # The files ours places: the payload with the built client, and the accepted agreement.
  sed -n 's/.*<file name="\([^"]*\)".*/\1/p' "$package/package.xml" | while read -r name; do
    cp "$package/payload/$name" "$dir/files/$name"
  done
  cp "$client" "$dir/files/FerovaneClient.exe"
  # NSIS gives each file the time it had when packed, as ours gives the package's time.
  touch -d @1296058786 "$dir"/files/*
  cp "$package/agreements/1004130.en.rtf" "$dir/files/eula.rtf"
  {
    echo 'Unicode true'
    echo 'Target amd64-unicode'
    echo 'SetCompressor /SOLID lzma'
    echo "Name \"$product\""
    echo "OutFile \"$dir/nsis-setup.exe\""
    echo 'RequestExecutionLevel user'
    echo "InstallDir \"\$APPDATA\\Ferovane\\$product\""
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    for file in "$dir"/files/*; do echo "  File \"$file\""; done
    echo "  WriteRegStr HKCU \"$uninstall_key\" DisplayIcon '\"\$INSTDIR\\FerovaneClient.exe\"'"
    echo "  WriteRegStr HKCU \"$uninstall_key\" DisplayName \"$product\""
    echo "  WriteRegDWORD HKCU \"$uninstall_key\" NoModify 1"
    echo "  WriteRegDWORD HKCU \"$uninstall_key\" NoRepair 1"
    echo "  WriteRegStr HKCU \"$uninstall_key\" Publisher \"Ferovane ApS\""
    echo "  WriteRegStr HKCU \"$uninstall_key\" UninstallString '\"\$INSTDIR\\FerovaneClient.exe\" -uninstall -launchrunonce:false'"
    sed -n 's/.*<setting name="\([^"]*\)" value="\([^"]*\)".*/\1 \2/p' "$package/package.xml" | while read -r key value; do
      echo "  WriteRegStr HKCU \"$record_key\" $key \"$value\""
    done
    for pair in EulaAccepted=true EulaId=1004130.en EulaMethod=installeralways 'InstallDir=$INSTDIR' Language=en \
                LauncherExe=FerovaneClient.exe; do
      echo "  WriteRegStr HKCU \"$record_key\" ${pair%%=*} \"${pair#*=}\""
    done
    echo "  CreateDirectory \"\$SMPROGRAMS\\$product\""
    echo "  CreateShortCut \"\$SMPROGRAMS\\$product\\$product.lnk\" \"\$INSTDIR\\FerovaneClient.exe\" \"-inv:startmenu\""
    echo "  CreateShortCut \"\$SMPROGRAMS\\$product\\License.lnk\" \"\$INSTDIR\\eula.rtf\""
    echo "  CreateShortCut \"\$SMPROGRAMS\\$product\\Uninstall $product.lnk\" \"\$INSTDIR\\FerovaneClient.exe\"" \
         "\"-inv:startmenu -uninstall -launchrunonce:false\" \"\$INSTDIR\\FerovaneClient.exe\" 1"
    echo "  Exec '\"\$INSTDIR\\FerovaneClient.exe\" -inv:installer'"
    echo 'SectionEnd'
  } > "$dir/setup.nsi"
  makensis -V1 "$dir/setup.nsi" >/dev/null
}

runner=$x86/tests/bench/placement_bench.exe
# timed installer arguments...: one silent installation into a fresh profile; prints its seconds.
# The runner's output goes to a file: the client inherits it, and a pipe would stay open.
timed() {
  forget
  wine "$runner" run "$@" >"$work/run.txt" 2>&1 </dev/null
  local code
  code=$(sed -n 's/.* exit_code=\([0-9]*\).*/\1/p' "$work/run.txt")
  case "$1" in *nsis-setup.exe) [ "$code" = 0 ] ;; *) [ "$code" = 100 ] ;; esac ||
    { echo "$1 ended with ${code:-nothing}:" >&2; cat "$work/run.txt" >&2; exit 1; }
  sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' "$work/run.txt"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.0f ms", s * 1000 }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }

summary=()
for name in $cases; do
  case "$name" in
    sample) package=$root/packages/sample ;;
    30|300|3000) package=$("$root/scripts/bench-package.sh" "$kind" "$name" 30) ;;
    *) echo "unknown case $name (sample, 30, 300, 3000)" >&2; exit 2 ;;
  esac
  make_case "$name" "$package"
  dir=$work/$name
  files=$(ls "$dir/files" | wc -l)
  bytes=$(cat "$dir"/files/* | wc -c)
  echo "== $name: $files files, $(mb "$bytes"); ours $(mb "$(stat -c %s "$dir/setupwinbase.exe")")," \
       "NSIS $(mb "$(stat -c %s "$dir/nsis-setup.exe")")"
  ours_all=; nsis_all=; ratio_all=
  # One unmeasured pair first: the first run of a program after it was written pays for reading it.
  timed "$dir/setupwinbase.exe" -silent -accepteulaalways >/dev/null
  timed "$dir/nsis-setup.exe" /S >/dev/null
  for ((r = 1; r <= rounds; r++)); do
    ours=$(timed "$dir/setupwinbase.exe" -silent -accepteulaalways)
    nsis=$(timed "$dir/nsis-setup.exe" /S)
    ratio=$(awk -v a="$ours" -v b="$nsis" 'BEGIN { printf "%.2f", a / b }')
    ours_all+="$ours "; nsis_all+="$nsis "; ratio_all+="$ratio "
    echo "round $r: ours $(ms "$ours"), NSIS $(ms "$nsis"), ratio $ratio"
  done
  line="$name ($files files, $(mb "$bytes")): ours $(ms "$(echo "$ours_all" | tr ' ' '\n' | grep . | median)")"
  line+=", NSIS $(ms "$(echo "$nsis_all" | tr ' ' '\n' | grep . | median)")"
  line+=", median ratio $(echo "$ratio_all" | tr ' ' '\n' | grep . | median) (target at most 1.0)"
  echo "$line"
  summary+=("$line")
done
forget
echo "== medians of $rounds alternating rounds ($kind files; load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '%s\n' "${summary[@]}"
