#!/usr/bin/env bash
# Checks that a library's symbol table (hidden symbols included) defines, or does not define,
# the given functions: check_symbols.sh <library> present:<name>|absent:<name>...
set -euo pipefail
library=$1
shift
# Demangled names without their argument lists.
defined=$(nm --defined-only -C "$library" | sed -e 's/^[0-9a-f]* *[A-Za-z?-] //' -e 's/(.*//' | sort -u)
status=0
for check in "$@"; do
  want=${check%%:*}
  name=${check#*:}
  if grep -qx -- "$name" <<<"$defined"; then found=present; else found=absent; fi
  if [ "$found" != "$want" ]; then
    echo "$name is $found in $library, expected $want" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "symbols as expected: $*"
exit "$status"
