#!/usr/bin/env bash
# Another Debian release's Pd in a minimal root of that release, made once and kept in
# $WAVETROVE_CACHE (default ~/.cache/wavetrove). Needs root (or sudo).
#   bash scripts/debian-root.sh RELEASE prepare       makes the root: debootstrap and its packages
#   bash scripts/debian-root.sh RELEASE run CMD...    runs CMD in it, in the current folder, with
#                                                     this repository and /tmp at their own paths
# RELEASE is 11 (Pd 0.51.4), 12 (Pd 0.53.1: the older host on a Debian 13 machine) or 13
# (Pd 0.55, with multichannel signals, and valgrind).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/scripts/lib/packages.sh"
usage() {
  echo "usage: bash scripts/debian-root.sh 11|12|13 prepare | run COMMAND..." >&2
  exit 2
}
release=${1:-}
case "$release" in
11) codename=bullseye packages="puredata-core" ;;
12) codename=bookworm packages="puredata-core" ;;
13) codename=trixie packages="puredata-core valgrind" ;;
*) usage ;;
esac
shift
name=debian$release
root=$cache/$name/root
# Mounts live in a namespace of their own and go with it. unshare makes every mount of
# that namespace private, which needs / to be a mount point; inside a chroot (such as
# scripts/test-bare.sh's, whose own namespace is private already) it is not, and the
# mounts are left as they are.
own_mounts=(--mount --fork)
mountpoint -q / || own_mounts+=(--propagation unchanged)

prepare() {
  [ "$(cat "$root/.wavetrove-packages" 2>/dev/null)" = "$packages" ] && return 0
  install_packages debootstrap
  local mirror work
  mirror=$(debian_mirror)
  mkdir -p "$cache/$name"
  work=$(mktemp -d "$cache/$name/root.XXXXXX")
  as_root debootstrap --variant=minbase "$codename" "$work" "$mirror" >"$cache/$name/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/$name/debootstrap.log" >&2
    exit 1
  }
  as_root cp /etc/resolv.conf "$work/etc/resolv.conf"
  # A root of its own: no other apt run shares its locks, but it waits as every apt-get here.
  as_root unshare "${own_mounts[@]}" chroot "$work" bash -c "mount -t proc proc /proc && apt-get -o APT::Sandbox::User=root update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=$apt_lock_limit install -y -qq --no-install-recommends $packages >/dev/null && apt-get clean"
  echo "$packages" | as_root tee "$work/.wavetrove-packages" >/dev/null
  as_root rm -rf "$root"
  as_root mv -T "$work" "$root"
  echo "$name: $(as_root chroot "$root" pd -version 2>&1 | head -n 1)"
}

case "${1:-}" in
prepare) prepare ;;
run)
  shift
  [ -f "$root/.wavetrove-packages" ] || { echo "$name: no root yet; run: bash scripts/debian-root.sh $release prepare" >&2; exit 1; }
  as_root unshare "${own_mounts[@]}" bash -c '
    set -e
    root=$1 here=$2 repo=$3
    shift 3
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    for dir in "$repo" /tmp; do
      mkdir -p "$root$dir"
      mount --bind "$dir" "$root$dir"
    done
    exec chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -c "cd \"\$0\" && exec \"\$@\"" "$here" "$@"
  ' "$name" "$root" "$PWD" "$repo" "$@"
  ;;
*) usage ;;
esac
