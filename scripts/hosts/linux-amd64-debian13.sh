# x86-64 Linux, Debian 13's Pd 0.55 (multichannel signals: the classes register as
# multichannel-aware there), run in a minimal Debian 13 root. Its DSP runs with FTZ and
# DAZ, as Debian 12's.
host_platform=linux-amd64

prepare_host() {
  bash scripts/debian-root.sh 13 prepare
  pd_command=(bash "$repo/scripts/debian-root.sh" 13 run pd)
}
