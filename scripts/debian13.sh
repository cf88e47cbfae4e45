#!/usr/bin/env bash
# Debian 13's Pd (0.55, with multichannel signals) in a minimal Debian 13 root, made once
# and kept in $WAVETROVE_CACHE (default ~/.cache/wavetrove). Needs root (or sudo).
#   bash scripts/debian13.sh prepare       makes the root: debootstrap, puredata-core, valgrind
#   bash scripts/debian13.sh run CMD...    runs CMD in it, in the current folder, with this
#                                          repository and /tmp at their own paths
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${WAVETROVE_CACHE:-$HOME/.cache/wavetrove}
. "$repo/scripts/lib/packages.sh"
root=$cache/debian13/root
packages="puredata-core valgrind"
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
  mkdir -p "$cache/debian13"
  work=$(mktemp -d "$cache/debian13/root.XXXXXX")
  as_root debootstrap --variant=minbase trixie "$work" "$mirror" >"$cache/debian13/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debian13/debootstrap.log" >&2
    exit 1
  }
  as_root cp /etc/resolv.conf "$work/etc/resolv.conf"
  as_root unshare "${own_mounts[@]}" chroot "$work" bash -c "mount -t proc proc /proc && apt-get -o APT::Sandbox::User=root update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o APT::Sandbox::User=root install -y -qq --no-install-recommends $packages >/dev/null && apt-get clean"
  echo "$packages" | as_root tee "$work/.wavetrove-packages" >/dev/null
  as_root rm -rf "$root"
  as_root mv -T "$work" "$root"
  echo "debian13: $(as_root chroot "$root" pd -version 2>&1 | head -n 1)"
}

case "${1:-}" in
prepare) prepare ;;
run)
  shift
  [ -f "$root/.wavetrove-packages" ] || { echo "debian13: no root yet; run: bash scripts/debian13.sh prepare" >&2; exit 1; }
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
  ' debian13 "$root" "$PWD" "$repo" "$@"
  ;;
*)
  echo "usage: bash scripts/debian13.sh prepare | run COMMAND..." >&2
  exit 2
  ;;
esac
