#!/usr/bin/env bash
# Compares the dynamic symbols a library defines with the expected list.
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
if ! diff <(echo "$actual") <(sort "$expected"); then
  echo "exported symbols of $library differ from $expected" >&2
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports as expected"
