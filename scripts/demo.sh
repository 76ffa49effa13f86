#!/usr/bin/env bash
# Sets up a fresh machine, builds the libraries and simulates a model in the command-line host,
# printing the results as CSV:
#   scripts/demo.sh [governor|infinite-bus|infinite-bus-no-noise|gas-turbine] [me|cs]
# governor (default): 0..20 s, electrical power 0.5, the first input stepping from 0.1 to -0.1
#   at t = 2 s (the PID output then reaches its upper limit at t = 4.07 s, a state event);
# infinite-bus: the machine on an infinite bus with noise, 0..60 s, mechanical power 0.75, the
#   load step at 30 s and its end at 50 s, a noise sample every 20 ms, fixed seeds.
# infinite-bus-no-noise: the same machine and load step without noise, 0..60 s, mechanical power
#   0.75; the 32-bit library in the 32-bit host under qemu-i386 when both are built, else the
#   64-bit build of the same code.
# gas-turbine: the gas-turbine plant at nominal shaft speed, 0..30 s, the fuel valve opening from
#   0.6 to 0.7 at t = 5 s (the actuator follows with T = 4 s, the power with T = 1 s); the
#   combustion chamber's pressure settles within a millisecond, so the explicit model-exchange
#   host needs steps of 1 ms.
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
  infinite-bus-no-noise)
    step=0.01
    [ "$mode" = cs ] && step=0.05
    library="$top/build/fmu/Norbek_Source_Brisvale_0ZaZozuv/binaries/linux32/Norbek_Source_Brisvale_0ZaZozuv.so"
    host=("$top/build/tools/fmu_host32")
    if [ -f "$library" ] && [ -x "${host[0]}" ] && command -v qemu-i386 >/dev/null; then
      host=(qemu-i386 -L / "${host[0]}")
    else
      library="$top/build/fmu/Norbek_Source_Brisvale_0ZaZozuv/binaries/linux64/Norbek_Source_Brisvale_0ZaZozuv.so"
      host=("$top/build/tools/fmu_host")
    fi
    echo "# infinite bus without noise, $mode: speed, electrical power, load voltage" >&2
    exec "${host[@]}" "$library" --guid "$(guid_of infinite_bus)" --name infinite_bus_no_noise --mode "$mode" \
      --stop 60 --step "$step" --states 8 --indicators 8 "${tolerance[@]}" \
      --set 0x05000000=0.75 --columns 0x14000000,0x14000001,0x360000c9
    ;;
  gas-turbine)
    step=0.001
    [ "$mode" = cs ] && step=0.05
    echo "# gas turbine, $mode: mechanical power, chamber pressure, chamber temperature, actuator, fuel flow" >&2
    exec "$top/build/tools/fmu_host" \
      "$top/build/fmu/Norbek_Source_Alderon/binaries/linux64/Norbek_Source_Alderon.so" \
      --guid "$(guid_of gas_turbine/equations)" --name gas_turbine --mode "$mode" --stop 30 --step "$step" \
      --states 11 --indicators 164 "${tolerance[@]}" \
      --set 0x05000000=0.6 --at 5:0x05000000=0.7 \
      --columns 0x14000000,0x02000000,0x02000001,0x02000008,0x36000029
    ;;
  *)
    echo "usage: $0 [governor|infinite-bus|infinite-bus-no-noise|gas-turbine] [me|cs]" >&2
    exit 2
    ;;
esac
