#!/usr/bin/env bash
# A model library searches only its own folder ($ORIGIN, no RPATH, no build-machine path), and
# the libtpl.so.0 it needs lies there, built for the same machine as the library.
set -euo pipefail
library=$1
folder=$(dirname "$library")
dynamic=$(readelf -d "$library")
runpath=$(echo "$dynamic" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
if [ "$runpath" != '$ORIGIN' ]; then
  echo "RUNPATH of $library is '$runpath', expected '\$ORIGIN'" >&2
  exit 1
fi
if echo "$dynamic" | grep -q '(RPATH)'; then
  echo "$library has an RPATH" >&2
  exit 1
fi
echo "$dynamic" | grep -q 'NEEDED.*\[libtpl\.so\.0\]' || { echo "$library does not need libtpl.so.0" >&2; exit 1; }
tpl=$folder/libtpl.so.0
[ -f "$tpl" ] || { echo "no libtpl.so.0 beside $library" >&2; exit 1; }
machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
if [ "$(machine "$tpl")" != "$(machine "$library")" ]; then
  echo "libtpl.so.0 beside $library is for $(machine "$tpl"), the library for $(machine "$library")" >&2
  exit 1
fi
readelf -d "$tpl" | grep -q 'SONAME.*\[libtpl\.so\.0\]' || { echo "$tpl has another soname" >&2; exit 1; }
echo "RUNPATH \$ORIGIN, libtpl.so.0 beside the library"
