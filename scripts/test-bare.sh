#!/usr/bin/env bash
# The README's two commands on a bare Debian 12, as a new user meets them: a minimal root
# (debootstrap --variant=minbase, kept as a tarball in the cache) gets a clone of this
# repository, then runs the main job and the tests in it, in that order, in a private
# mount namespace. Prints how long each took. Packages downloaded inside the root are
# kept in the cache between runs (the root itself is made anew every time).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${WAVETROVE_CACHE:-$HOME/.cache/wavetrove}
. scripts/lib/packages.sh
install_packages debootstrap git ca-certificates

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(debian_mirror)
tarball=$cache/bare/$codename-minbase.tar
archives=$cache/bare/archives
mkdir -p "$cache/bare" "$archives"
if [ ! -f "$tarball" ]; then
  start=$SECONDS
  work=$(mktemp -d /var/tmp/wavetrove-debootstrap.XXXXXX)
  as_root debootstrap --variant=minbase "$codename" "$work" "$mirror" >"$cache/bare/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/bare/debootstrap.log" >&2
    exit 1
  }
  as_root tar -C "$work" -cf "$tarball" .
  as_root rm -rf "$work"
  echo "test-bare: made a minimal $codename root in $((SECONDS - start)) s"
fi

root=$(mktemp -d /var/tmp/wavetrove-bare.XXXXXX)
# The logs of each command are kept in the cache; the root goes.
trap 'cp "$root"/root/*.log "$cache/bare/" 2>/dev/null || true; as_root rm -rf "$root"' EXIT
as_root tar -C "$root" -xf "$tarball"
# The machine's apt sources and name resolution, as a fresh install of the same release has.
as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
as_root rm -f "$root/etc/apt/sources.list"
as_root cp -r /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
[ -f /etc/apt/sources.list ] && as_root cp /etc/apt/sources.list "$root/etc/apt/sources.list"
as_root rm -f "$root"/etc/apt/sources.list.d/wavetrove-*
git clone -q "$repo" "$root/root/wavetrove"

# Mounts live in a namespace of their own and go with it.
as_root env WAVETROVE_BARE_MAIN="${WAVETROVE_BARE_MAIN:-}" WAVETROVE_BARE_TESTS="${WAVETROVE_BARE_TESTS:-}" \
  unshare --mount --fork bash -s "$root" "$archives" <<'INSIDE'
set -euo pipefail
root=$1 archives=$2
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$archives" "$root/var/cache/apt/archives"
run() {  # what, command
  local start=$SECONDS
  chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    bash -c "cd /root/wavetrove && $2" >"$root/root/$1.log" 2>&1 || {
    tail -n 40 "$root/root/$1.log"
    echo "test-bare: '$2' failed in the bare root after $((SECONDS - start)) s"
    return 1
  }
  echo "test-bare: '$2' passed in the bare root in $((SECONDS - start)) s"
}
run main "${WAVETROVE_BARE_MAIN:-bash scripts/demo.sh}"
run tests "${WAVETROVE_BARE_TESTS:-bash scripts/test.sh}"
INSIDE
