#!/usr/bin/env bash
# Runs a batch of Windows programs in the emulated machine (scripts/vm-image.sh), in one boot:
#   vm-run.sh JOB_DIR OUT_DIR
# JOB_DIR becomes C:\job in the guest's Wine prefix and must hold case_runner.exe (built from
# tests/vm) and cases.txt (its format is in tests/vm/case_runner.cpp); the runner writes each
# case's whole exit code to C:\job\results.txt. Afterwards OUT_DIR holds every file of the prefix
# that the run created or changed (drive_c/..., user.reg, system.reg; selected by change time, as
# the installer gives the files it places their original modification times) and console.log,
# the guest's serial console.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
job=$(cd "$1" && pwd)
out=$2
limit=${FERO_VM_TIMEOUT:-2400}
machine=$("$here/vm-image.sh")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/guest-run.sh" <<'GUEST'
export WINEPREFIX=/root/.wine
job=$WINEPREFIX/drive_c/job
mkdir -p "$job"
cp -a /tmp/in/job/. "$job/"
# A program that dies of an unhandled exception just ends: nobody could close Wine's crash window.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
touch /tmp/start
sleep 1
echo "fero: job start $(date +%s)"
cd "$job" && wine 'C:\job\case_runner.exe' 'C:\job\cases.txt' 'C:\job\results.txt' </dev/null
echo "fero: job end $(date +%s)"
# Programs the cases left running (the installer starts the client) end before the files are read.
/usr/lib/wine/wineserver -k
/usr/lib/wine/wineserver -w
cd "$WINEPREFIX" && find . -cnewer /tmp/start \( -type f -o -type l \) >/tmp/changed
tar -cf /dev/vdc -T /tmp/changed
echo "fero: returned $(wc -l </tmp/changed) files"
GUEST
mkdir "$work/in"
cp "$work/guest-run.sh" "$work/in/"
cp -a "$job" "$work/in/job"
tar -cf "$work/in.tar" -C "$work/in" .
# A tar archive needs no file system: written raw onto a disk, it is read back the same way.
truncate -s $(( $(stat -c %s "$work/in.tar") + 1048576 )) "$work/in.tar"
truncate -s "${FERO_VM_OUT_SIZE:-1G}" "$work/out.img"
timeout "$limit" "$here/vm-boot.sh" "$machine" "$out/console.log" "" \
  -drive file="$machine/root.img",format=raw,if=virtio,snapshot=on \
  -drive file="$work/in.tar",format=raw,if=virtio,readonly=on \
  -drive file="$work/out.img",format=raw,if=virtio || echo "vm-run: the machine did not stop in ${limit}s" >&2
tar -xf "$work/out.img" -C "$out" 2>/dev/null || true
grep -q "fero: job end" "$out/console.log" || { echo "vm-run: the job did not finish" >&2; tail -20 "$out/console.log" >&2; exit 1; }
