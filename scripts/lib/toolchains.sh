# Sourced by the scripts that build the modules of a platform of cmake/platforms.txt:
# what each build needs, installed with packages.sh's install_packages. Uses $cache, the
# folder kept between runs.

# Installs what building the modules of a platform needs (its compilers, and for Windows
# the Windows Pd whose import library the modules link).
prepare_toolchain() {  # platform
  case $1 in
    linux-amd64) install_packages g++ cmake make puredata-dev ;;
    linux-armhf) install_packages cmake make puredata-dev g++-arm-linux-gnueabihf ;;
    linux-arm64) install_packages cmake make puredata-dev g++-aarch64-linux-gnu ;;
    windows-amd64)
      install_packages cmake make puredata-dev g++-mingw-w64-x86-64-win32
      windows_pd
      ;;
    macos-universal)
      # The arm64 slice's headers: those of Debian's arm64 cross compiler, for the host's GCC.
      local gcc_major
      install_packages cmake make g++ clang lld llvm puredata-dev
      gcc_major=$(gcc -dumpversion)
      gcc_major=${gcc_major%%.*}
      install_packages libc6-dev-arm64-cross "libstdc++-$gcc_major-dev-arm64-cross"
      ;;
    *)
      echo "toolchains: no build of platform '$1' is known" >&2
      return 1
      ;;
  esac
}

# Pd built for Windows from Debian's source package of the installed version with Debian's
# mingw-w64, configured as Pd's own script for its Windows release (msw/build-msw-64.sh)
# does, with configure's release options, -ffast-math included. Core only: no GUI, no
# audio or MIDI back-end, no translations. Laid out as a Windows installation, bin/ with
# pd.exe, pd.com, pd.dll and its import library pd.lib, in
# $cache/windows-amd64/puredata-<version>, built once; the link windows-amd64/pd, which
# cmake/toolchains/windows-amd64.cmake takes by default, names it. Sets windows_pd_dir.
windows_pd() {
  install_packages puredata-core g++-mingw-w64-x86-64-win32
  local version dir
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  dir=$cache/windows-amd64/puredata-${version//:/%}
  windows_build_pd "$version" "$dir"
  ln -sfn "puredata-${version//:/%}" "$cache/windows-amd64/pd"
  windows_pd_dir=$dir
}

windows_build_pd() {  # source version, cache folder
  local version=$1 dir=$2
  [ -f "$dir/bin/pd.exe" ] && return 0
  local work start=$SECONDS
  install_packages autoconf automake libtool make >&2
  local source
  source=$(debian_pd_source)
  mkdir -p "$(dirname "$dir")"
  work=$(mktemp -d "$dir.build.XXXXXX")
  chmod 755 "$work"
  echo "windows-amd64: building Pd $version for Windows into $dir" >&2
  cp -a "$source" "$work/tree"
  (cd "$work/tree" && ./autogen.sh &&
    ./configure -q --host=x86_64-w64-mingw32 --disable-locales --disable-portaudio \
      --disable-portmidi --disable-mmio --disable-asio --disable-wasapi \
      CPPFLAGS='-DWINVER=0x0600 -D_WIN32_WINNT=0x0600' &&
    make -C src -j"$(nproc)" pd.dll pd.com pd.exe) >"$work/build.log" 2>&1 || {
    tail -n 30 "$work/build.log" >&2
    echo "windows-amd64: the build failed; its log is $work/build.log" >&2
    return 1
  }
  mkdir -p "$work/bin"
  # libtool keeps the real pd.exe in .libs/ (src/pd.exe is its wrapper).
  cp "$work"/tree/src/{pd.dll,pd.lib,pd.def,pd.com,.libs/pd.exe} "$work/bin/"
  cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$work/bin/"
  sed -n 's/^\(PD_CFLAGS\|CFLAGS\) = /\1: /p' "$work/tree/src/Makefile" >"$work/build-flags.txt"
  rm -rf "$work/tree"
  rm -rf "$dir"
  mv -T "$work" "$dir"
  echo "windows-amd64: built in $((SECONDS - start)) s" >&2
}
