#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test twice: a normal build and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
for flavour in normal sanitize; do
  echo "=== $flavour build"
  "$top/scripts/build.sh" "$flavour"
  dir="$top/build"
  [ "$flavour" = sanitize ] && dir="$top/build-sanitize"
  echo "=== $flavour tests"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
done
