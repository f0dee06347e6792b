#!/usr/bin/env bash
# The release engineer's path under Wine: an installer made from the stub with make-installer
# installs the sample package (exit 100), and so does the same installer signed with
# osslsigncode, whose signature osslsigncode accepts. A signed stub is assembled with its
# signature dropped and a warning.
#   signed_installer_test.sh <fero-package> <stub.exe> <package folder> <client.exe> <e2e_tests.exe> <work folder>
set -euo pipefail
packager=$1 stub=$2 package=$3 client=$4 e2e=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

make_installer() {
  "$packager" make-installer --stub "$1" --package "$package" --out "$2" \
    --payload-file "FerovaneClient.exe=$client" 2>"$2.stderr.txt"
}
make_installer "$stub" "$work/setupwinbase.exe"
"$here/sign-for-test.sh" "$work/setupwinbase.exe" "$work/signed/setupwinbase.exe" || fail "signing"

# A whole silent installation and the uninstall entry's removal, run by the end-to-end tests.
for installer in "$work/setupwinbase.exe" "$work/signed/setupwinbase.exe"; do
  echo "== installing with $installer"
  FERO_INSTALLER=$installer "$root/scripts/wine-run.sh" "$e2e" \
    --gtest_filter='InstallTest.SilentInstallWithAnAgreementOfThePackage:InstallTest.TheUninstallEntryRemovesEverything' \
    || fail "the installation with $installer"
done

echo "== assembling into a signed stub"
"$here/sign-for-test.sh" "$stub" "$work/signed-stub/setupwinbase-stub.exe" || fail "signing the stub"
make_installer "$work/signed-stub/setupwinbase-stub.exe" "$work/from-signed-stub.exe" || fail "assembling into the signed stub"
grep -q "warning: the stub was signed; its signature is dropped" "$work/from-signed-stub.exe.stderr.txt" \
  || fail "no warning about the stub's signature"
if osslsigncode verify -in "$work/from-signed-stub.exe" >/dev/null 2>&1; then fail "the stub's signature was kept"; fi

[ $failed -eq 0 ] && echo "signed installer test passed"
exit $failed
