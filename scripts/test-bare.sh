#!/usr/bin/env bash
# The README's two commands on a bare Debian 12 or 13, as a new user meets them: a minimal
# root of that release (debootstrap --variant=minbase, kept as a tarball in the cache) gets
# the machine's Debian mirrors for that release and a clone of this repository, then runs
# the main job and the tests in it, in that order, in a private mount namespace. Prints how
# long each took. Packages downloaded inside the root are kept in the cache between runs
# (the root itself is made anew every time); the logs of each command are kept beside them.
#   bash scripts/test-bare.sh 12|13
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/lib/packages.sh
case "${1:-}" in
12) codename=bookworm ;;
13) codename=trixie ;;
*) echo "usage: bash scripts/test-bare.sh 12|13" >&2; exit 2 ;;
esac
install_packages debootstrap git ca-certificates

name=debian$1
mirror=$(debian_mirror)
tarball=$cache/bare/$codename-minbase.tar
# One folder of packages per release: the two roots may run at once, each apt with the
# lock of its own.
archives=$cache/bare/$codename-archives
mkdir -p "$cache/bare" "$archives"
if [ ! -f "$tarball" ]; then
  start=$SECONDS
  work=$(mktemp -d /var/tmp/wavetrove-debootstrap.XXXXXX)
  as_root debootstrap --variant=minbase "$codename" "$work" "$mirror" >"$cache/bare/$codename-debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/bare/$codename-debootstrap.log" >&2
    exit 1
  }
  as_root tar -C "$work" -cf "$tarball.part" .
  as_root mv "$tarball.part" "$tarball"
  as_root rm -rf "$work"
  echo "test-bare: made a minimal $codename root in $((SECONDS - start)) s"
fi

root=$(mktemp -d /var/tmp/wavetrove-bare.XXXXXX)
trap 'for log in "$root"/root/*.log; do [ -f "$log" ] && cp "$log" "$cache/bare/$name-${log##*/}"; done; as_root rm -rf "$root"' EXIT
as_root tar -C "$root" -xf "$tarball"
# The machine's apt sources and network settings, as a fresh install of the release on it
# has: the same mirrors, for the root's release; its name resolution; the certificate
# authorities it trusts locally, which ca-certificates adds to the root's store when the
# tests install it (for the npm registry).
as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -d /usr/local/share/ca-certificates ]; then
  as_root mkdir -p "$root/usr/local/share/ca-certificates"
  as_root cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
as_root rm -f "$root/etc/apt/sources.list"
as_root cp -r /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
[ -f /etc/apt/sources.list ] && as_root cp /etc/apt/sources.list "$root/etc/apt/sources.list"
as_root rm -f "$root"/etc/apt/sources.list.d/wavetrove-*
machine_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "$machine_codename" != "$codename" ]; then
  for sources in "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*.list "$root"/etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] && as_root sed -i "/^\(Suites:\|deb\)/s/\b$machine_codename\b/$codename/g" "$sources"
  done
fi
git clone -q "$repo" "$root/root/wavetrove"

# Mounts live in a namespace of their own and go with it.
as_root env WAVETROVE_BARE_MAIN="${WAVETROVE_BARE_MAIN:-}" WAVETROVE_BARE_TESTS="${WAVETROVE_BARE_TESTS:-}" \
  unshare --mount --fork bash -s "$root" "$archives" "$name" <<'INSIDE'
set -euo pipefail
root=$1 archives=$2 name=$3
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
    echo "test-bare: '$2' failed in the bare $name root after $((SECONDS - start)) s"
    return 1
  }
  echo "test-bare: '$2' passed in the bare $name root in $((SECONDS - start)) s"
}
run main "${WAVETROVE_BARE_MAIN:-bash scripts/demo.sh}"
run tests "${WAVETROVE_BARE_TESTS:-bash scripts/test.sh}"
INSIDE
