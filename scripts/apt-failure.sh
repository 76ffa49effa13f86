# shellcheck shell=bash
# Sourced by the set-up scripts. apt_failure <log>: the end of a one-line message from apt's
# output in the log: " from <URI>: <reason>" for the first download that failed, else ": " and
# apt's first error (or its last line). apt prints a failed download as
# "E: Failed to fetch <URI>  <reason>" ("W: ..." where it goes on), two spaces before the reason.
apt_failure() {
  local line
  if line=$(grep -m1 -E '^[EW]: Failed to fetch ' "$1"); then
    line=${line#*Failed to fetch }
    printf ' from %s: %s\n' "${line%%  *}" "${line#*  }"
  elif line=$(grep -m1 '^E: ' "$1"); then
    printf ': %s\n' "${line#E: }"
  else
    printf ': %s\n' "$(tail -n 1 "$1")"
  fi
}
