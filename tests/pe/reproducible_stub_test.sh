#!/usr/bin/env bash
# Two links of the same objects give the same stub, byte for byte: neither the link nor strip
# writes the time of the build into the header (and so the checksum does not change). Links the release build's stub a second time, into a folder of
# its own, strips and protects it as the build does, and compares it with the stub the build wrote.
#   reproducible_stub_test.sh <release build folder> <shipped stub> <fero-package> <strip> <work folder>
set -euo pipefail
build=$1 shipped=$2 packager=$3 strip=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
# The link step of the stub, as ninja runs it (the command that writes setupwinbase-stub.exe).
link=$(ninja -C "$build" -t commands setupwinbase-stub | tail -n 1)
link=${link#": && "}
link=${link%% && *}
case $link in *"-o setupwinbase-stub.exe"*) ;; *) echo "no link command found: $link" >&2; exit 1 ;; esac
link=${link/-o setupwinbase-stub.exe/-o $work/setupwinbase-stub.exe}
link=${link//libsetupwinbase-stub.dll.a/$work/libsetupwinbase-stub.dll.a}
(cd "$build" && eval "$link")
SOURCE_DATE_EPOCH=0 "$strip" -o "$work/stripped.exe" "$work/setupwinbase-stub.exe"
"$packager" protect "$work/stripped.exe"
if cmp "$work/stripped.exe" "$shipped"; then
  echo "the second link gives the shipped stub byte for byte ($(stat -c %s "$shipped") bytes)"
else
  cmp -l "$work/stripped.exe" "$shipped" | head -n 20 >&2
  echo "FAILED: the second link differs from $shipped" >&2
  exit 1
fi
