# 64-bit ARM Linux, IEEE arithmetic: the Pd of linux-amd64-ieee.sh (Debian's source of the
# installed version, without crtfastmath.o, which would set FZ in FPCR) cross-built for
# arm64 and run under qemu-user. Core only, like the x86-64 one. The linux-arm64 host
# runs the platform's unit tests.
. "$(dirname "${BASH_SOURCE[0]}")/linux-amd64-ieee.sh"  # ieee_source, ieee_build
host_platform=linux-arm64

prepare_host() {
  add_architecture arm64
  install_packages puredata-core qemu-user libc6:arm64 libstdc++6:arm64 g++-aarch64-linux-gnu
  local source version dir
  source=$(ieee_source)
  version=$(dpkg-query -W -f='${source:Version}' puredata-core)
  dir=$cache/ieee-arm64/puredata-${version//:/%}
  ieee_nm=aarch64-linux-gnu-nm ieee_build "$source" "$dir" --host=aarch64-linux-gnu
  pd_command=("$(command -v qemu-aarch64)" "$dir/bin/pd")
}
