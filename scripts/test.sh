#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test twice: a normal build and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; then a ThreadSanitizer build of the
# tests that drive instances on threads (unit, host, noise-function and robustness tests),
# where any report fails its test.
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
echo "=== tsan build"
"$top/scripts/build.sh" tsan
echo "=== tsan tests"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir "$top/build-tsan" --output-on-failure -j "$(nproc)"
