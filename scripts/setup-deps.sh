#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Idempotent: packages already present are left alone, extracted folders are reused.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

# libtpl0 is not linked (tpl is compiled into each library from its source, below): it is the
# tpl that a host may load itself, which the isolation tests load, and it names the archive the
# source comes from.
packages64="cmake g++ make liblapack-dev libblas-dev libtpl0 libmatio-dev zlib1g-dev
  libsundials-cvode6 libgtest-dev libgmock-dev libbenchmark-dev valgrind python3 python3-scipy locales
  clang libclang-rt-14-dev libboost-math-dev"
packages32="gcc-multilib g++-multilib qemu-user libsundials-cvode6:i386 liblapack3:i386
  libblas3:i386 libgfortran5:i386 zlib1g:i386"

# Outputs are captured before grep reads them: in "producer | grep -q" under pipefail, grep's
# early exit can kill the producer with SIGPIPE and fail the pipeline.
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  $sudo_cmd dpkg --add-architecture i386
fi
missing=""
for p in $packages64 $packages32; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $sudo_cmd apt-get update -q
  # shellcheck disable=SC2086
  $sudo_cmd apt-get install -y -q --no-install-recommends $missing
fi

# Tests check that numbers never follow the process locale: they need one with a decimal comma.
if ! grep -qi '^de_DE\.utf-\?8$' <<<"$(locale -a 2>/dev/null)"; then
  $sudo_cmd sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi

# Headers and static archives of SUNDIALS are unpacked into .deps rather than installed: the
# full -dev package drags in MPI.
fetch() { # package, destination folder
  local pkg=$1 dest=$2
  [ -f "$dest/.done" ] && return 0
  rm -rf "$dest" && mkdir -p "$dest"
  (cd "$dest" && apt-get download "$pkg" >/dev/null 2>&1 && dpkg-deb -x ./*.deb . && rm -f ./*.deb)
  touch "$dest/.done"
}
mkdir -p "$deps"
fetch libsundials-dev "$deps/sundials64"
fetch libsundials-dev:i386 "$deps/sundials32"
# Static LAPACK/BLAS for the 32-bit library, so that a host's own LAPACK cannot interfere.
fetch liblapack-dev:i386 "$deps/lapack32"
fetch libblas-dev:i386 "$deps/blas32"
# tpl's own source, compiled into every library.
"$top/scripts/fetch-tpl-source.sh" "$deps"
echo "dependencies ready in $deps"
