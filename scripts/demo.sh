#!/usr/bin/env bash
# Simulates a model in the command-line host and prints its results as CSV on standard output:
#   scripts/demo.sh [governor|infinite-bus|infinite-bus-no-noise|gas-turbine] [me|cs]
# governor (default): 0..20 s, electrical power 0.5, the first input stepping from 0.1 to -0.1
#   at t = 2 s (the PID output then reaches its upper limit at t = 4.07 s, a state event);
# infinite-bus: the machine on an infinite bus with noise, 0..60 s, mechanical power 0.75, the
#   load step at 30 s and its end at 50 s, a noise sample every 20 ms, fixed seeds.
# infinite-bus-no-noise: the same machine and load step without noise, 0..60 s, mechanical power
#   0.75; the 32-bit library in the 32-bit host under qemu-i386, or the 64-bit build of the same
#   code when qemu-i386 is missing or the build has no 32-bit targets.
# gas-turbine: the gas-turbine plant at nominal shaft speed, 0..30 s, the fuel valve opening from
#   0.6 to 0.7 at t = 5 s (the actuator follows with T = 4 s, the power with T = 1 s); the
#   combustion chamber's pressure settles within a millisecond, so the explicit model-exchange
#   host needs steps of 1 ms.
# me (default) is model exchange, cs co-simulation with CVODE.
#
# The arguments are checked first. Then the machine is set up (scripts/setup-deps.sh: nothing to
# do once set-up is done) and only the model's library and the host are built into build/ (the
# normal build of scripts/build.sh), with the build's progress on standard error, as are the
# library that runs and the meaning of the columns. CMAKE_BUILD_PARALLEL_LEVEL limits the build's
# jobs (default: one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 [governor|infinite-bus|infinite-bus-no-noise|gas-turbine] [me|cs]"
refuse() {
  echo "$usage" >&2
  exit 2
}
case "${1:-}" in -h | --help) echo "$usage"; exit 0 ;; esac
[ $# -le 2 ] || refuse
model=${1:-governor}
mode=${2:-me}
case "$mode" in me | cs) ;; *) refuse ;; esac
case "$model" in
  governor) id=Norbek_Source_Cendrik; model_dir=governor ;;
  infinite-bus) id=Norbek_Source_Brisvale; model_dir=infinite_bus_noise ;;
  infinite-bus-no-noise) id=Norbek_Source_Brisvale_0ZaZozuv; model_dir=infinite_bus ;;
  gas-turbine) id=Norbek_Source_Alderon; model_dir=gas_turbine/equations ;;
  *) refuse ;;
esac

"$top/scripts/setup-deps.sh" >&2
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2

# The library that runs: 64-bit in the 64-bit host, except the model without noise, whose library
# is the 32-bit one, run in the 32-bit host under qemu-i386 when the machine and the build can.
target=$id
bits=64
host_target=fmu_host
fallback=""
if [ "$model" = infinite-bus-no-noise ]; then
  if ! command -v qemu-i386 >/dev/null; then
    fallback="qemu-i386 is not installed"
  elif grep -qx 'FMU_BUILD_32BIT:BOOL=OFF' "$build/CMakeCache.txt"; then
    fallback="build/ is configured with FMU_BUILD_32BIT=OFF"
  else
    bits=32
    host_target=fmu_host32
  fi
  [ -z "$fallback" ] || target=${id}_64
fi
cmake --build "$build" --target "$target" "$host_target" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

library="$build/fmu/$id/binaries/linux$bits/$id.so"
host=("$build/tools/$host_target")
shown="${library#"$top"/} in ${host[0]#"$top"/}"
if [ "$bits" = 32 ]; then
  host=(qemu-i386 -L / "${host[0]}")
  echo "# library: $shown under qemu-i386 (32-bit)" >&2
elif [ -n "$fallback" ]; then
  echo "# library: $shown, the 64-bit build of the 32-bit library's code ($fallback)" >&2
else
  echo "# library: $shown (64-bit)" >&2
fi
guid=$(sed -n 's/.*kGuid\[\] = "\(.*\)";/\1/p' "$top/models/$model_dir/model_config.h")
tolerance=()
[ "$mode" = cs ] && tolerance=(--tolerance 1e-6)
case "$model" in
  governor)
    step=0.01
    [ "$mode" = cs ] && step=0.1
    echo "# governor, $mode: output, PID integral, held error, limited integrator, lag state, limited error" >&2
    exec "${host[@]}" "$library" --guid "$guid" \
      --name governor --mode "$mode" --stop 20 --step "$step" --states 4 --indicators 20 "${tolerance[@]}" \
      --set 0x05000001=0.5 --set 0x05000000=0.1 --at 2:0x05000000=-0.1 \
      --columns 0x14000000,0x02000000,0x02000001,0x02000002,0x02000003,0x36000003
    ;;
  infinite-bus)
    step=0.01
    [ "$mode" = cs ] && step=0.02
    echo "# infinite bus with noise, $mode: speed, electrical power, load voltage, noise" >&2
    exec "${host[@]}" "$library" --guid "$guid" --name infinite_bus --mode "$mode" --stop 60 --step "$step" \
      --states 10 --indicators 6 "${tolerance[@]}" \
      --set 0x05000000=0.75 --set 0x01000003=0 --set 0x01000042=0 \
      --columns 0x14000000,0x14000001,0x360000dd,0x360000c7
    ;;
  infinite-bus-no-noise)
    step=0.01
    [ "$mode" = cs ] && step=0.05
    echo "# infinite bus without noise, $mode: speed, electrical power, load voltage" >&2
    exec "${host[@]}" "$library" --guid "$guid" --name infinite_bus_no_noise --mode "$mode" \
      --stop 60 --step "$step" --states 8 --indicators 8 "${tolerance[@]}" \
      --set 0x05000000=0.75 --columns 0x14000000,0x14000001,0x360000c9
    ;;
  gas-turbine)
    step=0.001
    [ "$mode" = cs ] && step=0.05
    echo "# gas turbine, $mode: mechanical power, chamber pressure, chamber temperature, actuator, fuel flow" >&2
    exec "${host[@]}" "$library" --guid "$guid" --name gas_turbine --mode "$mode" --stop 30 --step "$step" \
      --states 11 --indicators 164 "${tolerance[@]}" \
      --set 0x05000000=0.6 --at 5:0x05000000=0.7 \
      --columns 0x14000000,0x02000000,0x02000001,0x02000008,0x36000029
    ;;
esac
