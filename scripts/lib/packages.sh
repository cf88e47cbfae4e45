# Sourced by the scripts that install what they need: Debian packages, multiarch, the
# deb-src entries that apt-get source needs, and Debian's Pd of another architecture.

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

apt_updated=0
apt_update() {
  [ "$apt_updated" = 1 ] && return 0
  as_root apt-get update -qq
  apt_updated=1
}

# Installs those of the named packages that are missing.
install_packages() {
  local p missing=()
  for p; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

add_architecture() {  # arch
  case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in *" $1 "*) return 0 ;; esac
  as_root dpkg --add-architecture "$1"
  apt_updated=0
}

# Debian's puredata-core of another architecture, the version of the installed one,
# unpacked (installing it would replace the native pd) into the cache, with its run-time
# libraries installed as multiarch packages. Sets debian_pd to its puredata binary.
unpacked_debian_pd() {  # arch
  local arch=$1 version dir work
  add_architecture "$arch"
  install_packages puredata-core qemu-user "libc6:$arch"
  version=$(dpkg-query -W -f='${Version}' puredata-core)
  dir=$cache/debian-pd-$arch/${version//:/%}
  if [ ! -x "$dir/root/usr/bin/puredata" ]; then
    mkdir -p "$cache/debian-pd-$arch"
    work=$(mktemp -d "$cache/debian-pd-$arch/download.XXXXXX")
    (cd "$work" && apt-get download -q -o APT::Sandbox::User=root "puredata-core:$arch=$version") >/dev/null 2>&1 || {
      apt_update
      (cd "$work" && apt-get download -q -o APT::Sandbox::User=root "puredata-core:$arch=$version") >/dev/null
    } || { echo "no $arch puredata-core $version in the archive" >&2; rm -rf "$work"; return 1; }
    mv "$work"/puredata-core_*_"$arch".deb "$work/puredata-core.deb"
    dpkg-deb -x "$work/puredata-core.deb" "$work/root"
    rm -rf "$dir"
    mv -T "$work" "$dir"
  fi
  # Its dependencies, the first of each set of alternatives.
  local depends d packages=()
  IFS=',' read -ra depends <<<"$(dpkg-deb -f "$dir/puredata-core.deb" Depends)"
  for d in "${depends[@]}"; do
    d=${d%%|*}
    d=${d%%(*}
    packages+=("${d// /}:$arch")
  done
  install_packages "${packages[@]}"
  debian_pd=$dir/root/usr/bin/puredata
}
