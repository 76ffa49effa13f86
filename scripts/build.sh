#!/usr/bin/env bash
# Configures and builds one flavour: "normal" into build/, "sanitize" (ASan + UBSan) into
# build-sanitize/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
case "$flavour" in
  normal) dir="$top/build"; flags=() ;;
  sanitize) dir="$top/build-sanitize"; flags=(-DFMU_SANITIZE=ON) ;;
  *) echo "usage: $0 [normal|sanitize]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
