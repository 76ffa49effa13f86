#!/usr/bin/env bash
# Sets up a fresh machine, builds the libraries and simulates the governor model in the
# command-line host: model exchange (default) or co-simulation ("scripts/demo.sh cs"), 0..20 s,
# electrical power 0.5, the first input stepping from 0.1 to -0.1 at t = 2 s (the PID output then
# reaches its upper limit at t = 4.07 s, a state event). Prints the results as CSV.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-me}
"$top/scripts/setup-deps.sh" >/dev/null
"$top/scripts/build.sh" normal >/dev/null
library="$top/build/fmu/Norbek_Source_Cendrik/binaries/linux64/Norbek_Source_Cendrik.so"
guid=$(sed -n 's/.*kGuid\[\] = "\(.*\)";/\1/p' "$top/models/governor/model_config.h")
step=0.01
tolerance=()
if [ "$mode" = cs ]; then step=0.1; tolerance=(--tolerance 1e-6); fi
echo "# governor, $mode: output, PID integral, held error, limited integrator, lag state, limited error" >&2
"$top/build/tools/fmu_host" "$library" --guid "$guid" --name governor --mode "$mode" \
  --stop 20 --step "$step" --states 4 --indicators 20 "${tolerance[@]}" \
  --set 0x05000001=0.5 --set 0x05000000=0.1 --at 2:0x05000000=-0.1 \
  --columns 0x14000000,0x02000000,0x02000001,0x02000002,0x02000003,0x36000003
