# x86-64 Linux, Debian 12's Pd 0.53.1 (no multichannel signals), run in a minimal Debian 12
# root: on a Debian 13 machine, the modules built there in the Pd before multichannel
# signals. Its DSP runs with FTZ and DAZ, as Debian 13's.
host_platform=linux-amd64

prepare_host() {
  bash scripts/debian-root.sh 12 prepare
  pd_command=(bash "$repo/scripts/debian-root.sh" 12 run pd)
}
