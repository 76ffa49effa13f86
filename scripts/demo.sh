#!/usr/bin/env bash
# Sets up a fresh machine, builds the libraries and simulates a model in the command-line host,
# printing the results as CSV:
#   scripts/demo.sh [governor|infinite-bus] [me|cs]
# governor (default): 0..20 s, electrical power 0.5, the first input stepping from 0.1 to -0.1
#   at t = 2 s (the PID output then reaches its upper limit at t = 4.07 s, a state event);
# infinite-bus: the machine on an infinite bus with noise, 0..60 s, mechanical power 0.75, the
#   load step at 30 s and its end at 50 s, a noise sample every 20 ms, fixed seeds.
# me (default) is model exchange, cs co-simulation with CVODE.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
model=${1:-governor}
mode=${2:-me}
"$top/scripts/setup-deps.sh" >/dev/null
"$top/scripts/build.sh" normal >/dev/null
guid_of() { sed -n 's/.*kGuid\[\] = "\(.*\)";/\1/p' "$top/models/$1/model_config.h"; }
tolerance=()
[ "$mode" = cs ] && tolerance=(--tolerance 1e-6)
case "$model" in
  governor)
    step=0.01
    [ "$mode" = cs ] && step=0.1
    echo "# governor, $mode: output, PID integral, held error, limited integrator, lag state, limited error" >&2
    exec "$top/build/tools/fmu_host" \
      "$top/build/fmu/Norbek_Source_Cendrik/binaries/linux64/Norbek_Source_Cendrik.so" --guid "$(guid_of governor)" \
      --name governor --mode "$mode" --stop 20 --step "$step" --states 4 --indicators 20 "${tolerance[@]}" \
      --set 0x05000001=0.5 --set 0x05000000=0.1 --at 2:0x05000000=-0.1 \
      --columns 0x14000000,0x02000000,0x02000001,0x02000002,0x02000003,0x36000003
    ;;
  infinite-bus)
    step=0.01
    [ "$mode" = cs ] && step=0.02
    echo "# infinite bus with noise, $mode: speed, electrical power, load voltage, noise" >&2
    exec "$top/build/tools/fmu_host" \
      "$top/build/fmu/Norbek_Source_Brisvale/binaries/linux64/Norbek_Source_Brisvale.so" \
      --guid "$(guid_of infinite_bus_noise)" --name infinite_bus --mode "$mode" --stop 60 --step "$step" \
      --states 10 --indicators 6 "${tolerance[@]}" \
      --set 0x05000000=0.75 --set 0x01000003=0 --set 0x01000042=0 \
      --columns 0x14000000,0x14000001,0x360000dd,0x360000c7
    ;;
  *)
    echo "usage: $0 [governor|infinite-bus] [me|cs]" >&2
    exit 2
    ;;
esac
