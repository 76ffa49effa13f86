#!/usr/bin/env bash
# Configures and builds one flavour: "normal" into build/, "sanitize" (ASan + UBSan) into
# build-sanitize/, "tsan" (ThreadSanitizer; only the libraries and the tests it runs) into
# build-tsan/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
case "$flavour" in
  normal) dir="$top/build"; flags=() ;;
  sanitize) dir="$top/build-sanitize"; flags=(-DFMU_SANITIZE=ON) ;;
  tsan) dir="$top/build-tsan"; flags=(-DFMU_TSAN=ON) ;;
  *) echo "usage: $0 [normal|sanitize|tsan]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
