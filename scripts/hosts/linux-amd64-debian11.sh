# x86-64 Linux, Debian 11's Pd 0.51.4 (no multichannel signals: the classes register as
# they do in 0.53), run in a minimal Debian 11 root, whose C library is 2.31 and whose
# C++ library is GCC 10's. Its DSP runs with FTZ and DAZ, as Debian 12's.
host_platform=linux-amd64

prepare_host() {
  bash scripts/debian-root.sh 11 prepare
  pd_command=(bash "$repo/scripts/debian-root.sh" 11 run pd)
}
