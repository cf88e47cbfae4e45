# Sourced by the scripts that install what they need: Debian packages, multiarch, Debian's
# Pd of another architecture, the source of Debian's Pd, and the header qemu-user's
# plugins build against. Sets $cache, the folder kept between runs.

cache=${WAVETROVE_CACHE:-$HOME/.cache/wavetrove}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Another apt run (a desktop's automatic updates soon after boot, say) holds apt's and
# dpkg's locks for a while: every apt-get and dpkg here that changes the system waits for
# them, up to this many seconds, and says so.
apt_lock_limit=${WAVETROVE_APT_LOCK_TIMEOUT:-900}
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# The process holding one of those locks, as "PID (command)", or nothing: read from
# /proc/locks, which lists the fcntl locks of apt and dpkg and any flock too.
apt_lock_holder() {
  local lock ids=()
  for lock in "${apt_locks[@]}"; do
    [ -e "$lock" ] && ids+=("$(stat -c '%Hd %Ld %i' "$lock")")
  done
  [ ${#ids[@]} -gt 0 ] || return 0
  local pid
  pid=$(awk -v ids="$(printf '%s\n' "${ids[@]}")" '
    BEGIN { n = split(ids, list, "\n"); for (i = 1; i <= n; i++) { split(list[i], f, " ");
      held[sprintf("%02x:%02x:%d", f[1], f[2], f[3])] = 1 } }
    $2 != "->" && ($6 in held) { print $5; exit }' /proc/locks 2>/dev/null)
  [ -n "$pid" ] && echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
  return 0
}

# Runs a command that needs apt's locks once no other process holds them, waiting up to
# apt_lock_limit seconds in all. A run that fails while another process has taken a lock
# meanwhile is tried again, within the same limit.
with_apt_lock() {
  local waited_since=$SECONDS holder said=
  while :; do
    holder=$(apt_lock_holder)
    if [ -n "$holder" ]; then
      if [ $((SECONDS - waited_since)) -ge "$apt_lock_limit" ]; then
        echo "apt's lock is still held by process $holder after $apt_lock_limit s: giving up (WAVETROVE_APT_LOCK_TIMEOUT sets the limit)" >&2
        return 1
      fi
      [ "$said" = "$holder" ] || echo "waiting for apt's lock, held by process $holder (up to $apt_lock_limit s in all)" >&2
      said=$holder
      sleep 1
      continue
    fi
    "$@" && return 0
    local status=$?
    [ -n "$(apt_lock_holder)" ] && [ $((SECONDS - waited_since)) -lt "$apt_lock_limit" ] || return $status
  done
}

# apt-get as root, waiting for the locks; dpkg's own wait covers the moment between.
apt_get() {
  with_apt_lock as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_limit" "$@"
}

apt_updated=0
apt_update() {
  [ "$apt_updated" = 1 ] && return 0
  apt_get update -qq
  apt_updated=1
}

# Installs those of the named packages that are missing.
install_packages() {
  local p missing=()
  for p; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing with apt-get: ${missing[*]}" >&2
  apt_update
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

add_architecture() {  # arch
  case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in *" $1 "*) return 0 ;; esac
  with_apt_lock as_root dpkg --add-architecture "$1"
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

# apt-get source needs deb-src entries: made from the deb entries of this release.
add_deb_src() {  # source package, the version of it that must be found
  local package=$1 version=$2
  apt-cache showsrc "$package" 2>/dev/null | grep -x "Version: $version" >/dev/null && return 0
  local codename entries
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  entries=$(
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
        /(^|\n)Types:[^\n]*deb( |\n|$)/ && $0 ~ "(^|\n)Suites:[^\n]*[ \t]" release "([ \t-]|\n|$)" {
          sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done)
  if [ -n "$entries" ]; then
    printf '%s\n' "$entries" | as_root tee /etc/apt/sources.list.d/wavetrove-deb-src.sources >/dev/null
  fi
  # One-line sources, where the machine has any (a new Debian 12 has deb822 ones only).
  entries=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    sed -n "s/^deb \(.* $codename\( \|-\)\)/deb-src \1/p")
  if [ -n "$entries" ]; then
    printf '%s\n' "$entries" | as_root tee /etc/apt/sources.list.d/wavetrove-deb-src.list >/dev/null
  fi
  apt_updated=0
  apt_update
  apt-cache showsrc "$package" 2>/dev/null | grep -x "Version: $version" >/dev/null || {
    echo "no source package $package $version in the archive" >&2
    return 1
  }
}

# Debian's source of the installed Pd, its patches applied, unpacked into the cache once.
# Prints the folder.
debian_pd_source() {
  local version dir work
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  dir=$cache/pd-source/puredata-${version//:/%}
  if [ ! -f "$dir/configure.ac" ]; then
    install_packages dpkg-dev >&2
    add_deb_src puredata "$version" >&2
    mkdir -p "$cache/pd-source"
    work=$(mktemp -d "$cache/pd-source/unpack.XXXXXX")
    chmod 755 "$work"
    # Without the maintainers' keys dpkg-source cannot check the signature and says so;
    # its output is shown only when it fails.
    (cd "$work" && apt-get source -q --download-only -o APT::Sandbox::User=root "puredata=$version" >/dev/null &&
      dpkg-source -x ./*.dsc tree >unpack.log 2>&1) || {
      cat "$work/unpack.log" >&2
      return 1
    }
    rm -rf "$dir"
    mv -T "$work/tree" "$dir"
    rm -rf "$work"
  fi
  echo "$dir"
}

# The machine's own Debian mirror, from its apt sources (deb822 or one-line).
debian_mirror() {
  local codename mirror
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v r="$codename" '
    /^Types:/ { deb = / deb( |$)/ } /^URIs:/ { uri = $2 }
    /^Suites:/ && deb && $0 ~ "[ \t]" r "([ \t]|$)" { print uri; exit }')
  [ -n "$mirror" ] || mirror=$(sed -n "s/^deb \([^ ]*\) $codename .*/\1/p" /etc/apt/sources.list 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || { echo "no Debian mirror for $codename in the apt sources" >&2; return 1; }
  echo "$mirror"
}

# qemu-plugin.h of the installed qemu-user's source package, taken from its source once
# into the cache. Prints the folder that holds it.
qemu_plugin_header_dir() {
  local version dir work
  install_packages qemu-user dpkg-dev >&2
  version=$(dpkg-query -W -f='${source:Version}' qemu-user)
  dir=$cache/qemu-plugin-header/${version//:/%}
  if [ ! -f "$dir/qemu-plugin.h" ]; then
    add_deb_src qemu "$version" >&2
    mkdir -p "$cache/qemu-plugin-header"
    work=$(mktemp -d "$cache/qemu-plugin-header/download.XXXXXX")
    (cd "$work" && apt-get source -q --download-only -o APT::Sandbox::User=root "qemu=$version" >/dev/null &&
      tar -xJf ./*.orig.tar.* --wildcards --strip-components=3 '*/include/qemu/qemu-plugin.h') || {
      rm -rf "$work"
      echo "could not take qemu-plugin.h from the source of qemu $version" >&2
      return 1
    }
    mkdir -p "$dir"
    mv "$work/qemu-plugin.h" "$dir/"
    rm -rf "$work"
  fi
  echo "$dir"
}
