#!/usr/bin/env bash
# Runs the release lines of README.md exactly as written (the shell block between the "release
# path" marks), from the top of the work tree, the way a release engineer follows them: with a
# code-signing certificate of a throwaway certificate authority made here with openssl, and a
# time-stamping server of that authority on the loopback interface (openssl ts behind a small
# HTTP server), since these machines reach no public one. Then checks what the lines made: a
# signed, time-stamped installer whose launcher is the client built from this tree.
#   readme_release_test.sh <work folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# The authority, the publisher's code-signing certificate and the time-stamping certificate.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout ca.key -out ca.pem -subj "/CN=Ferovane Test Root" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
issue() {  # issue <name> <subject> <extended key usage>
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
}
issue signing "/CN=Ferovane Test Publisher" codeSigning
issue tsa "/CN=Ferovane Test Time Stamping" critical,timeStamping
cat >ts.cnf <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
dir = $work
serial = \$dir/tsa.serial
signer_cert = \$dir/tsa.pem
certs = \$dir/ca.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
ess_cert_id_chain = no
CONFIG
echo 01 >tsa.serial
"$here/timestamp-server.py" "$work/ts.cnf" "$work/port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -f port ] && break; sleep 0.1; done
[ -f port ] || { echo "the time-stamping server did not start" >&2; exit 1; }

# The README's lines, word for word.
sed -n '/^<!-- release path: begin -->$/,/^<!-- release path: end -->$/p' "$root/README.md" \
  | sed -e '/^<!--/d' -e '/^```/d' >release-lines.sh
grep -q 'osslsigncode sign' release-lines.sh || { echo "README.md has no release lines between the marks" >&2; exit 1; }
echo "== the README's release lines"
cat release-lines.sh
cd "$root"
PACKAGE=packages/sample CERT=$work/signing.pem KEY=$work/signing.key CA_FILE=$work/ca.pem \
  TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/port")/ \
  bash -euo pipefail "$work/release-lines.sh" >"$work/release-lines.log" 2>&1 \
  || { cat "$work/release-lines.log" >&2; echo "FAILED: the release lines" >&2; exit 1; }
cat "$work/release-lines.log"

installer=dist/release/setupwinbase.exe
grep -q "Timestamp Server Signature verification: ok" "$work/release-lines.log" \
  || fail "the signature carries no verified time stamp"
grep -q "Signature verification: ok" "$work/release-lines.log" || fail "the signature does not verify"
# The launcher the installer carries is the client built from this tree, not the sample's placeholder.
client_hash=$(sha256sum dist/i686/FerovaneClient.exe | cut -d' ' -f1)
build/native/tools/fero-package inspect "$installer" >"$work/inspect.txt"
grep -A1 "^  FerovaneClient.exe " "$work/inspect.txt" | grep -q "sha256 $client_hash" \
  || fail "the installer's FerovaneClient.exe is not dist/i686/FerovaneClient.exe"
[ "$(head -c 2 dist/i686/FerovaneClient.exe)" = MZ ] || fail "dist/i686/FerovaneClient.exe is no program"
grep -q "^  signature: signed" "$work/inspect.txt" || fail "inspect does not see the signature"

[ $failed -eq 0 ] && echo "README release path test passed"
exit $failed
