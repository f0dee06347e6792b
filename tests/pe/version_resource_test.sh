#!/usr/bin/env bash
# A package that sets its own version resource and icon: make-installer writes them into the
# installer, inspect shows them, and an independent reader (python3-pefile) reads the same
# values back from the image.
#   version_resource_test.sh <fero-package> <stub.exe> <package folder> <work folder>
set -euo pipefail
packager=$1 stub=$2 package=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
cp -r "$package" "$work/package"
cp "$here/../../src/app/setupwinbase.ico" "$work/package/setup.ico"
sed -i 's|</package>|  <version file="2.1.0.7" product="2.1.0.0" productName="Ferovane Test Product" company="Ferovane Test Company" description="Ferovane Test setup"/>\n  <icon file="setup.ico"/>\n</package>|' \
  "$work/package/package.xml"
"$packager" make-installer --stub "$stub" --package "$work/package" --out "$work/setup.exe"
"$packager" inspect "$work/setup.exe" | tee "$work/inspect.txt" | sed -n '1,/^Configuration/p'
# Debian's python3, which python3-pefile is installed for.
/usr/bin/python3 - "$work/setup.exe" "$work/package/setup.ico" <<'PYTHON'
import struct, sys
import pefile

image = pefile.PE(sys.argv[1])
fixed = image.VS_FIXEDFILEINFO[0]
def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
strings = {}
for info in image.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
print("pefile: file version", version(fixed.FileVersionMS, fixed.FileVersionLS),
      "product version", version(fixed.ProductVersionMS, fixed.ProductVersionLS))
for key in sorted(strings):
    print("pefile:  ", key + ":", strings[key])
expected = {"FileVersion": "2.1.0.7", "ProductVersion": "2.1.0.0", "ProductName": "Ferovane Test Product",
            "CompanyName": "Ferovane Test Company", "FileDescription": "Ferovane Test setup"}
failed = [k for k, v in expected.items() if strings.get(k) != v]
if version(fixed.FileVersionMS, fixed.FileVersionLS) != "2.1.0.7": failed.append("fixed file version")
if version(fixed.ProductVersionMS, fixed.ProductVersionLS) != "2.1.0.0": failed.append("fixed product version")
# The icon: as many RT_ICON images as the icon file holds, and one group naming them.
icons = groups = 0
for entry in image.DIRECTORY_ENTRY_RESOURCE.entries:
    count = sum(len(name.directory.entries) for name in entry.directory.entries)
    if entry.id == 3: icons = count
    if entry.id == 14: groups = count
with open(sys.argv[2], "rb") as ico:
    images = struct.unpack("<HHH", ico.read(6))[2]
print("pefile: icon images", icons, "groups", groups, "(the icon file holds", images, "images)")
if icons != images or groups != 1: failed.append("icon")
if failed:
    sys.exit("FAILED: " + ", ".join(failed))
PYTHON
grep -q "  version resource (language 0x0409): file version 2.1.0.7, product version 2.1.0.0" "$work/inspect.txt"
grep -q "    ProductName: Ferovane Test Product" "$work/inspect.txt"
echo "version resource test passed"
