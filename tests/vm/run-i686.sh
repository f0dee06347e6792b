#!/usr/bin/env bash
# Runs the shipped 32-bit installer, dist/i686/setupwinbase.exe, and the i686 test programs in
# the emulated machine (scripts/vm-run.sh), all in one boot, and checks what they left: exit
# codes, files, registry and reports. The guest's Wine prefix is 64-bit, so the 32-bit programs
# run as on 64-bit Windows. Prints one line per check; exits 1 when any failed.
#   run-i686.sh [ROOT]   (ROOT: the source tree with build/i686-tests and dist/i686 built)
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
build=$root/build/i686-tests
dist=$root/dist/i686
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
job=$work/job out=$work/out
mkdir -p "$job"

cp "$dist/setupwinbase.exe" "$build/unit_tests.exe" "$build/crash_probe.exe" \
  "$build/tests/vm/case_runner.exe" "$build/tests/vm/guest_win_tests.exe" "$job/" || exit 1
python3 "$root/tests/vm/damage-payload.py" "$dist/setupwinbase.exe" "$job/damaged.exe" || exit 1

appdata='C:\users\root\AppData\Roaming'
installed="\"$appdata\\Ferovane\" \"$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Ferovane Streaming Services\""
entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferovane Streaming Services'
record='HKCU\Software\Ferovane\Ferovane Streaming Services'
control='HKCU\Software\Classes\CLSID\{BCB454C0-4F83-4B96-B2B6-0A623639A03C}'
guard_modes="guard-framed guard-leaf guard-memcpy guard-nullcall guard-unmapped"
{
  # name, limit (s), working folder, command line
  printf 'install\t600\tC:\\job\\run\\install\tC:\\job\\setupwinbase.exe -silent -accepteulaalways -installonly -logfile\n'
  printf 'installed-files\t60\tC:\\job\\run\\state\tcmd /c dir /s /b %s\n' "$installed"
  printf 'installed-entry\t60\tC:\\job\\run\\state\treg query "%s"\n' "$entry"
  printf 'installed-record\t60\tC:\\job\\run\\state\treg query "%s" /s\n' "$record"
  # The client registers its control as a 32-bit program: in the 32-bit view of the registry.
  # (The runner is a 32-bit program, so the reg.exe it starts is the 32-bit one.)
  printf 'activex-register\t60\tC:\\job\\run\\state\treg add "%s" /ve /d ferovaneplugin /f\n' "$control"
  printf 'activex-registered-32\t60\tC:\\job\\run\\state\treg query "%s" /reg:32\n' "$control"
  printf 'uninstall\t600\tC:\\job\\run\\uninstall\treg:%s:UninstallString\n' "${entry#HKCU\\}"
  printf 'uninstalled-files\t60\tC:\\job\\run\\state\tcmd /c dir /s /b %s\n' "$installed"
  printf 'activex-removed-32\t60\tC:\\job\\run\\state\treg query "%s" /reg:32\n' "$control"
  printf 'activex-removed-64\t60\tC:\\job\\run\\state\treg query "%s" /reg:64\n' "$control"
  printf 'uninstalled-entry\t60\tC:\\job\\run\\state\treg query "%s"\n' "$entry"
  printf 'damaged\t600\tC:\\job\\run\\damaged\tC:\\job\\damaged.exe -silent -accepteulaalways -installonly -logfile\n'
  printf 'damaged-files\t60\tC:\\job\\run\\state\tcmd /c dir /s /b %s\n' "$installed"
  printf 'damaged-entry\t60\tC:\\job\\run\\state\treg query "%s"\n' "$entry"
  printf 'unit_tests\t1200\tC:\\job\\run\\unit\tC:\\job\\unit_tests.exe\n'
  # The fault guard's cases run below, one by one, each with its own time limit; the collector's
  # panics and the unarmed handler take the same course on both targets and run under Wine only.
  printf 'guest_win_tests\t1200\tC:\\job\\run\\win\tC:\\job\\guest_win_tests.exe --gtest_filter=%s\n' \
    'StackWalkTest.*:FaultGuardTest.*:CrashHandlerTest.*-CrashHandlerTest.FaultsUnderTheFaultGuard:*Collector*:*Unarmed*'
  for mode in $guard_modes av; do
    printf '%s\t600\tC:\\job\\run\\%s\tC:\\job\\crash_probe.exe %s\n' "$mode" "$mode" "$mode"
  done
} >"$job/cases.txt"

started=$(date +%s)
"$root/scripts/vm-run.sh" "$job" "$out" || { echo "FAIL emulated machine: no results"; exit 1; }
echo "emulated machine: one boot, $(( $(date +%s) - started )) s"

results=$out/drive_c/job/results.txt
run=$out/drive_c/job/run
failures=0
code() { awk -v n="$1" '$1 == n { print $2 }' "$results"; }
seconds() { awk -v n="$1" '$1 == n { printf "%.1f", $3 / 1000 }' "$results"; }
output() { cat "$run/$2/$1.out" 2>/dev/null; }
check() {  # check NAME CASE CONDITION-OUTPUT... : passes when every condition command succeeds
  local name=$1 case=$2 reason=""
  shift 2
  for condition in "$@"; do
    eval "$condition" >/dev/null 2>&1 || { reason="$reason; $condition"; }
  done
  if [ -z "$reason" ]; then
    echo "PASS $name ($(seconds "$case") s)"
  else
    echo "FAIL $name ($(seconds "$case") s, exit $(code "$case")): ${reason#; }"
    failures=$((failures + 1))
  fi
}

check silent_installation install \
  '[ "$(code install)" = 100 ]' \
  '[ "$(output installed-files state | grep -c "\\\\Ferovane\\\\")" -ge 10 ]' \
  'output installed-files state | grep -q "Ferovane Streaming Services.lnk"' \
  'output installed-files state | grep -q "License.lnk"' \
  'output installed-files state | grep -q "Uninstall Ferovane Streaming Services.lnk"' \
  'output installed-files state | grep -q "FerovaneClient.exe"' \
  '[ "$(code installed-entry)" = 0 ] && output installed-entry state | grep -q UninstallString' \
  '[ "$(code installed-record)" = 0 ]' \
  'ls "$run/install" | grep -q "^log_NORMAL_setupwinbase_.*\.txt$"'
check uninstall_entry_removes_everything uninstall \
  '[ "$(code uninstalled-entry)" = 1 ]' \
  '! output uninstalled-files state | grep -qi "ferovane"'
check activex_removal_in_the_32_bit_view activex-removed-32 \
  '[ "$(code activex-register)" = 0 ] && [ "$(code activex-registered-32)" = 0 ]' \
  '[ "$(code activex-removed-32)" = 1 ]' '[ "$(code activex-removed-64)" = 1 ]'
check damaged_payload_leaves_nothing damaged \
  '[ "$(code damaged)" = 400 ]' \
  '! output damaged-files state | grep -qi "ferovane"' \
  '[ "$(code damaged-entry)" = 1 ]' \
  'grep -q "Restored data doesn.t match checksum" "$run"/damaged/log_NORMAL_setupwinbase_*.txt'
check unit_tests unit_tests '[ "$(code unit_tests)" = 0 ]' 'output unit_tests unit | grep -q "PASSED"'
check guest_win_tests guest_win_tests '[ "$(code guest_win_tests)" = 0 ]' 'output guest_win_tests win | grep -q "PASSED"'
for mode in guard-framed guard-leaf; do
  check "fault_guard_$mode" "$mode" '[ "$(code '"$mode"')" = 4 ]' '[ ! -e "$run/'"$mode"'/tmp-nrt.err" ]'
done
for mode in guard-memcpy guard-nullcall guard-unmapped av; do
  check "crash_report_$mode" "$mode" '[ "$(code '"$mode"')" = 127 ]' \
    'grep -q "Exception code: C0000005" "$run/'"$mode"'/tmp-nrt.err"' '[ -s "$run/'"$mode"'/tmp-ferovane.dmp" ]'
done

if [ "${FERO_VM_VERBOSE:-0}" = 1 ] || [ $failures -gt 0 ]; then
  echo "--- results"; cat "$results"
  for f in "$run"/*/*.out; do echo "--- $f"; tail -40 "$f"; done
  for f in "$run"/*/tmp-nrt.err; do echo "--- $f"; head -12 "$f"; done
fi
# FERO_VM_KEEP=DIR keeps everything the run returned.
[ -n "${FERO_VM_KEEP:-}" ] && cp -a "$out" "$FERO_VM_KEEP"
[ $failures -eq 0 ]
