# 64-bit Windows: the Pd that scripts/lib/toolchains.sh builds for Windows from Debian's
# source package of the installed version (windows_pd: configured as Pd's own script for
# its Windows release does, -ffast-math included; core only), whose import library the
# modules link, run headless under Debian's wine (played with -nosound).
#
# pd.exe is the program that Windows users start; linked with -ffast-math it carries
# crtfastmath.o, whose constructor sets FTZ and DAZ, so its DSP flushes subnormals like
# Debian's pd. (pd.com, the console variant, is linked without it and keeps the IEEE mode.)
# The wine prefix is made once per wine version.
host_platform=windows-amd64

prepare_host() {
  prepare_toolchain windows-amd64
  install_packages wine wine64
  local wine_version prefix

  # Headless: no display (X11 or, in wine 10, Wayland), no audio drivers, no installers for
  # Mono or Gecko.
  wine_version=$(dpkg-query -W -f='${Version}' wine64)
  prefix=$cache/windows-amd64/wine-${wine_version//:/%}
  local wine=(env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=;winealsa.drv,winepulse.drv,winex11.drv,winewayland.drv=d")
  if [ ! -f "$prefix/made" ]; then
    echo "windows-amd64: making the wine prefix $prefix" >&2
    rm -rf "$prefix"
    "${wine[@]}" wineboot --init >/dev/null 2>&1
    "${wine[@]}" wineserver --wait
    touch "$prefix/made"
  fi
  pd_command=("${wine[@]}" wine "$windows_pd_dir/bin/pd.exe")
  # The vector path's check, built for Windows, runs here too (wine runs it at the
  # processor's own speed).
  program_command=("${wine[@]}" wine)
  program_checks=("enclosure_check cos 61 1" "enclosure_check pow 3000000 1" "enclosure_check half_angle 101 1" "vector_path_check pipeline 2500000 1")
}
