#!/usr/bin/env bash
# Builds everything and runs every test: the portable core and the package builder natively (with
# AddressSanitizer and UndefinedBehaviorSanitizer, build/native-asan), then the Windows unit and
# end-to-end tests under Wine and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"

status=0
echo "== native tests"
ctest --test-dir "$root/build/native-asan" --output-on-failure -j 2 || status=1

echo "== Windows tests under Wine"
export WINEPREFIX="$root/build/wineprefix"
"$root/scripts/wine-prefix.sh"
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  display=:${FERO_TEST_DISPLAY:-97}
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
fi
ctest --test-dir "$root/build/x86_64" --output-on-failure || status=1
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true

echo "== i686 tests in the emulated machine"
start=$(date +%s)
"$root/tests/vm/run-i686.sh" "$root" || status=1
echo "i686 tests: $(( $(date +%s) - start )) s (with the machine's image, when it had to be built)"

if [ $status -ne 0 ]; then echo "SOME TESTS FAILED"; fi
exit $status
