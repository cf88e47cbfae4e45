# 64-bit ARM Linux: Debian's own arm64 Pd under qemu-user. Its DSP runs with FPCR FZ on.
host_platform=linux-arm64
host_runs_unit_tests=yes

prepare_host() {
  prepare_toolchain linux-arm64
  add_architecture arm64
  install_packages libstdc++6:arm64 libgtest-dev:arm64 libmpfr-dev:arm64
  unpacked_debian_pd arm64
  pd_command=("$(command -v qemu-aarch64)" "$debian_pd")
  # The vector path's check, built for arm64, runs here too, against MPFR's true values:
  # samples about a fiftieth of the Windows ones, qemu-user being that much slower.
  program_command=("$(command -v qemu-aarch64)")
  program_checks=("enclosure_check cos 2039 1" "enclosure_check pow 100000 1" "enclosure_check half_angle 1009 1" "vector_path_check pipeline 250000 1")
}
