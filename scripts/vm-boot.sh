#!/usr/bin/env bash
# Boots the emulated machine once: vm-boot.sh MACHINE_DIR CONSOLE_LOG KERNEL_ARGS [qemu args]
# MACHINE_DIR holds vmlinuz and initrd; the further arguments add the disks, the root disk first.
# Returns when the guest powers off.
# Measured under QEMU's TCG on these machines: one vCPU is faster than two; SMAP makes Wine's
# processes fault the guest kernel; page-table isolation is costly under emulation; on a busy
# host the kernel's check of the timer interrupt fails and it panics at boot (no_timer_check).
set -euo pipefail
machine=$1 console=$2 args=$3
shift 3
exec qemu-system-x86_64 -accel tcg,tb-size=256 -cpu max,-smap -smp 1 -m 1024 \
  -display none -monitor none -no-reboot -serial file:"$console" \
  -kernel "$machine/vmlinuz" -initrd "$machine/initrd" \
  -append "console=ttyS0 mitigations=off no_timer_check panic=-1 quiet $args" "$@"
