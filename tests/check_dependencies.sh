#!/usr/bin/env bash
# A model library names no folder to search (no RUNPATH, no RPATH: no path of the build machine,
# nothing carried beside it) and needs no shared tpl: tpl is compiled in.
# The dynamic section is captured and grep reads it from a here-string: in "producer | grep -q"
# under pipefail, grep's early exit can kill the producer with SIGPIPE and fail the check.
set -euo pipefail
library=$1
dynamic=$(readelf -d "$library")
status=0
for tag in RUNPATH RPATH; do
  if grep -q "($tag)" <<<"$dynamic"; then
    echo "$library has a $tag: $(grep "($tag)" <<<"$dynamic")" >&2
    status=1
  fi
done
if grep -q 'NEEDED.*\[libtpl\.' <<<"$dynamic"; then
  echo "$library needs a shared tpl" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "no search path, no shared tpl"
exit "$status"
