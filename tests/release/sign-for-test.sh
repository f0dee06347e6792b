#!/usr/bin/env bash
# Signs a program the way a release engineer does (osslsigncode), with a throwaway certificate
# made here with openssl, and checks the signature:
#   tests/release/sign-for-test.sh <in.exe> <out.exe>
# The certificate and key are kept beside <out.exe> (test-signing.pem, test-signing.key).
set -euo pipefail
in=$1 out=$2
dir=$(dirname "$out")
mkdir -p "$dir"
cert=$dir/test-signing.pem key=$dir/test-signing.key
if [ ! -f "$cert" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$key" -out "$cert" \
    -subj "/CN=Ferovane Test Signing" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" 2>/dev/null
fi
rm -f "$out"
osslsigncode sign -certs "$cert" -key "$key" -n "Ferovane Streaming Services setup" \
  -in "$in" -out "$out" >/dev/null
osslsigncode verify -CAfile "$cert" -in "$out" >"$out.verify.txt" 2>&1 \
  || { cat "$out.verify.txt" >&2; echo "osslsigncode verify failed for $out" >&2; exit 1; }
echo "signed $out; osslsigncode verify: $(tail -n 1 "$out.verify.txt")"
