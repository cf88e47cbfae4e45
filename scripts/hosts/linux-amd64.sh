# x86-64 Linux: Debian's own Pd, the reference every other host is compared with. Its
# DSP runs with subnormals flushed to zero (its -ffast-math build links the start-up code
# that sets FTZ and DAZ).
host_platform=linux-amd64

prepare_host() {
  install_packages puredata-core
  pd_command=(pd)
}
