# 64-bit Windows: Pd built for Windows from Debian's source package of the installed
# version with Debian's mingw-w64, configured as Pd's own script for its Windows release
# (msw/build-msw-64.sh) does, with configure's release options, -ffast-math included; run
# headless under Debian's wine. Core only: no GUI, no audio or MIDI back-end (played with
# -nosound), no translations.
#
# pd.exe is the program that Windows users start; linked with -ffast-math it carries
# crtfastmath.o, whose constructor sets FTZ and DAZ, so its DSP flushes subnormals like
# Debian's pd. (pd.com, the console variant, is linked without it and keeps the IEEE mode.)
# The cache holds Pd laid out as a Windows installation, bin/ with pd.exe, pd.com, pd.dll
# and its import library pd.lib, which the modules link: the link windows-amd64/pd, which
# cmake/toolchains/windows-amd64.cmake takes by default, names the current one. The wine
# prefix is made once per wine version.
host_platform=windows-amd64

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
      --disable-portmidi --disable-mmio --disable-asio \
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

prepare_host() {
  install_packages puredata-core g++-mingw-w64-x86-64-win32 wine wine64
  local version wine_version dir prefix
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  dir=$cache/windows-amd64/puredata-${version//:/%}
  windows_build_pd "$version" "$dir"
  ln -sfn "puredata-${version//:/%}" "$cache/windows-amd64/pd"

  # Headless: no display, no audio drivers, no installers for Mono or Gecko.
  wine_version=$(dpkg-query -W -f='${Version}' wine64)
  prefix=$cache/windows-amd64/wine-${wine_version//:/%}
  local wine=(env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=;winealsa.drv,winepulse.drv,winex11.drv=d")
  if [ ! -f "$prefix/made" ]; then
    echo "windows-amd64: making the wine prefix $prefix" >&2
    rm -rf "$prefix"
    "${wine[@]}" wineboot --init >/dev/null 2>&1
    "${wine[@]}" wineserver --wait
    touch "$prefix/made"
  fi
  pd_command=("${wine[@]}" wine "$dir/bin/pd.exe")
  # The vector path's check, built for Windows, runs here too.
  program_command=("${wine[@]}" wine)
}
