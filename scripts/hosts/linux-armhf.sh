# 32-bit ARM Linux: Debian's own armhf Pd under qemu-user. Its DSP runs with FPSCR FZ on.
host_platform=linux-armhf
host_runs_unit_tests=yes

prepare_host() {
  prepare_toolchain linux-armhf
  add_architecture armhf
  install_packages libstdc++6:armhf libgtest-dev:armhf
  unpacked_debian_pd armhf
  pd_command=("$(command -v qemu-arm)" "$debian_pd")
}
