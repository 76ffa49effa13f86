#!/usr/bin/env bash
# Sets up a fresh machine, builds the libraries and runs one in the command-line host,
# printing what the host sees.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh" >/dev/null
"$top/scripts/build.sh" normal >/dev/null
library="$top/build/fmu/TestModelA/binaries/linux64/TestModelA.so"
guid=$(sed -n 's/.*kGuid\[\] = "\(.*\)";/\1/p' "$top/tests/fixtures/test_model_a/model_config.h")
"$top/build/tools/fmu_host" "$library" --guid "$guid" --name demo --log "$@"
