# x86-64 Linux, IEEE arithmetic: Pd built from Debian's source package of the installed
# version, less the start-up code of Debian's build. Pd's configure compiles and links a
# release build with -ffast-math, so GCC links crtfastmath.o, whose constructor sets FTZ
# and DAZ in MXCSR (FZ in FPCR on arm64) before main; DSP then flushes subnormals. Built
# with -ffast-math and -fno-finite-math-only taken out of those options, the process keeps
# the IEEE default mode. Core only: no GUI, no audio or MIDI back-end (played with
# -nosound), no translations.
host_platform=linux-amd64

# Debian's source of the installed Pd, copied with fast-math taken out of its release
# options and its build system made, once.
# Prints the folder.
ieee_source() {
  local version dir work
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  dir=$cache/ieee-src/puredata-${version//:/%}
  if [ ! -x "$dir/configure" ]; then
    install_packages autoconf automake libtool make gcc >&2
    local pristine
    pristine=$(debian_pd_source)
    mkdir -p "$cache/ieee-src"
    work=$(mktemp -d "$cache/ieee-src/unpack.XXXXXX")
    cp -a "$pristine" "$work/tree"
    local flags='^RELEASE_CFLAGS="-ffast-math -fno-finite-math-only '
    grep -q "$flags" "$work/tree/configure.ac" || {
      echo "ieee: the release options of configure.ac are not the known ones:" >&2
      grep -n 'RELEASE_CFLAGS=' "$work/tree/configure.ac" >&2
      return 1
    }
    sed -i "s/$flags/RELEASE_CFLAGS=\"/" "$work/tree/configure.ac"
    (cd "$work/tree" && mkdir -p m4/generated && autoreconf -i -f >/dev/null 2>&1) || {
      echo "ieee: autoreconf failed" >&2
      return 1
    }
    rm -rf "$dir"
    mv -T "$work/tree" "$dir"
    rm -rf "$work"
  fi
  echo "$dir"
}

# Builds the core of the Pd in $1 into the cache folder $2 (bin/pd), unless it is there;
# further arguments go to configure (a cross build names its --host).
ieee_build() {  # source folder, cache folder, configure arguments...
  local source=$1 dir=$2
  shift 2
  [ -x "$dir/bin/pd" ] && return 0
  local work start=$SECONDS
  mkdir -p "$(dirname "$dir")"
  work=$(mktemp -d "$dir.build.XXXXXX")
  chmod 755 "$work"
  cp -a "$source" "$work/tree"
  echo "ieee: building Pd from $source into $dir" >&2
  (cd "$work/tree" && ./configure -q "$@" CFLAGS=-O2 \
      --disable-locales --disable-oss --disable-alsa --disable-jack --disable-portaudio \
      --disable-portmidi --without-local-portaudio --without-local-portmidi &&
    make -C src -j"$(nproc)" pd) >"$work/build.log" 2>&1 || {
    tail -n 30 "$work/build.log" >&2
    echo "ieee: the build failed; its log is $work/build.log" >&2
    return 1
  }
  # The constructor crtfastmath.o brings is named set_fast_math in its symbol table.
  if "${ieee_nm:-nm}" "$work/tree/src/pd" | grep set_fast_math >/dev/null; then
    echo "ieee: $work/tree/src/pd still links crtfastmath.o" >&2
    return 1
  fi
  mkdir -p "$work/bin"
  cp "$work/tree/src/pd" "$work/bin/pd"
  rm -rf "$work/tree"
  rm -rf "$dir"
  mv -T "$work" "$dir"
  echo "ieee: built in $((SECONDS - start)) s" >&2
}

prepare_host() {
  install_packages puredata-core
  local source version
  source=$(ieee_source)
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  ieee_build "$source" "$cache/ieee-amd64/puredata-${version//:/%}"
  pd_command=("$cache/ieee-amd64/puredata-${version//:/%}/bin/pd")
}
