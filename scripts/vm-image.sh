#!/usr/bin/env bash
# Builds the emulated machine that runs the 32-bit installer: a Debian 12 amd64 root with i386
# multiarch and Wine, Debian's kernel, a tiny initramfs and a 64-bit Wine prefix made once inside
# the guest (so a 32-bit program runs as it does on 64-bit Windows). The machine is cached outside
# the work tree, in a folder named after a hash of this file, so a changed recipe builds a new one.
# Prints the folder. Needs root (debootstrap, chroot) and Debian's qemu-system-x86, qemu-utils,
# debootstrap and busybox-static.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The recipe is this file: the root, the kernel, the initramfs and the guest's own script.
recipe=$(sha256sum "$here/vm-image.sh" | cut -c1-16)
cache=${FERO_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/setupwinbase-vm}
dir=$cache/$recipe
if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi
mirror=${FERO_VM_MIRROR:-http://deb.debian.org/debian}
mkdir -p "$cache"
work=$(mktemp -d "$cache/build.XXXXXX")
root=$work/root
cleanup() {
  for m in dev/pts dev proc sys; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
log() { echo "vm-image: $*" >&2; }

log "debootstrap"
debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
# Nothing installed here may start a service.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

log "Wine"
chroot "$root" /bin/sh -ec '
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends wine wine32:i386 wine64 kmod
  kernel=$(apt-cache depends linux-image-amd64 | sed -n "s/.*Depends: \(linux-image-[0-9].*\)/\1/p" | head -1)
  cd /tmp && apt-get download "$kernel"
  apt-get clean
  rm -rf /var/lib/apt/lists/*
' >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log" >&2; exit 1; }
for m in dev/pts dev proc sys; do umount "$root/$m"; done
rm -f "$root/usr/sbin/policy-rc.d"

log "kernel and initramfs"
# The package's module list (modules.dep) is made by depmod when it is installed: the guest
# root's depmod makes it here.
mkdir "$root/tmp/kernel"
dpkg-deb -x "$root"/tmp/linux-image-*.deb "$root/tmp/kernel"
version=$(ls "$root/tmp/kernel/lib/modules")
chroot "$root" depmod -b /tmp/kernel "$version"
mv "$root/tmp/kernel" "$work/kernel"
rm -f "$root"/tmp/linux-image-*.deb
cp "$work"/kernel/boot/vmlinuz-* "$work/vmlinuz"
moddir=$work/kernel/lib/modules/$version
init=$work/initramfs
mkdir -p "$init"/{bin,dev,proc,sys,newroot,modules}
cp /bin/busybox "$init/bin/busybox"
# The modules that mount the root disk, each after the ones it needs (modules.dep).
wanted="virtio_pci virtio_blk ext4 crc32c_generic"
order=()
add_module() {
  local path line dep
  path=$(grep -E "(^|/)$1\.ko(\.xz|\.zst)?:" "$moddir/modules.dep" | head -1 | cut -d: -f1) || true
  [ -n "$path" ] || return 0  # built into the kernel
  case " ${order[*]-} " in *" $path "*) return 0 ;; esac
  line=$(grep -E "^$path:" "$moddir/modules.dep" | cut -d: -f2)
  for dep in $line; do
    dep=$(basename "$dep"); dep=${dep%%.ko*}
    add_module "$dep"
  done
  order+=("$path")
}
for m in $wanted; do add_module "$m"; done
: >"$init/modules/order"
for path in "${order[@]}"; do
  name=$(basename "$path")
  case "$name" in
    *.xz) xz -dc "$moddir/$path" >"$init/modules/${name%.xz}"; name=${name%.xz} ;;
    *.zst) zstd -qdc "$moddir/$path" >"$init/modules/${name%.zst}"; name=${name%.zst} ;;
    *) cp "$moddir/$path" "$init/modules/$name" ;;
  esac
  echo "$name" >>"$init/modules/order"
done
cat >"$init/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules/order); do insmod /modules/$m 2>/dev/null; done
for i in 1 2 3 4 5 6 7 8 9 10; do [ -b /dev/vda ] && break; sleep 0.2; done
mount -t ext4 /dev/vda /newroot || { echo "fero: no root disk"; poweroff -f; }
umount /proc /sys
mount --move /dev /newroot/dev
exec switch_root /newroot /sbin/fero-guest
INIT
chmod +x "$init/init"
(cd "$init" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd"

# The guest's side of a boot. Disk vdb holds a tar archive with the run's own script, guest-run.sh,
# which the guest unpacks and runs (scripts/vm-run.sh writes it); disk vdc takes what it returns.
# When the image is built, the guest makes the Wine prefix instead.
cat >"$root/sbin/fero-guest" <<'GUEST'
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root WINEPREFIX=/root/.wine WINEDEBUG=-all
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
mount -o remount,rw /
case " $(cat /proc/cmdline) " in
  *" fero.prefix "*)
    echo "fero: making the Wine prefix"
    WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init
    /usr/lib/wine/wineserver -w
    # No window is needed: Wine's null display driver.
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    /usr/lib/wine/wineserver -w
    echo "fero: prefix done" ;;
  *)
    mkdir /tmp/in
    tar -xf /dev/vdb -C /tmp/in && sh /tmp/in/guest-run.sh ;;
esac
sync
echo o >/proc/sysrq-trigger
sleep 30
GUEST
chmod +x "$root/sbin/fero-guest"

log "disk image"
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/usr/share/doc/* "$root"/usr/share/man/*
mkfs.ext4 -q -F -L fero -d "$root" "$work/root.img" 6G

log "Wine prefix (in the guest)"
"$here/vm-boot.sh" "$work" "$work/console.log" fero.prefix \
  -drive file="$work/root.img",format=raw,if=virtio,cache=unsafe >"$work/prefix.log" 2>&1 || true
grep -q "fero: prefix done" "$work/console.log" || { tail -30 "$work/console.log" >&2; exit 1; }

mkdir -p "$dir"
mv "$work/vmlinuz" "$work/initrd" "$work/root.img" "$dir/"
touch "$dir/ready"
log "ready: $dir"
echo "$dir"
