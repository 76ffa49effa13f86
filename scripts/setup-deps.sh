#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
#
# It first checks every piece, with no root, no network and no package manager: the i386
# architecture, each package in the architecture it is needed in, the de_DE.UTF-8 locale, the
# folders unpacked into .deps and tpl's source. When nothing is missing it stops there, so once
# set-up is done anyone may run it. Otherwise it sets up what is missing: packages,
# architecture and locale as root (directly, or through sudo for a user who may use it), the
# .deps folders as the user who runs it. When something must be fetched and cannot be, it says
# in one line what and from where, and exits 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
export DEBIAN_FRONTEND=noninteractive
# shellcheck source-path=SCRIPTDIR source=apt-failure.sh
source "$top/scripts/apt-failure.sh"

# Packages of the machine's own architecture (or architecture-independent ones), then the i386
# packages of the 32-bit library and host.
# libtpl0 is not linked (tpl is compiled into each library from its source, below): it is the
# tpl that a host may load itself, which the isolation tests load, and it names the archive the
# source comes from.
packages64="cmake g++ make liblapack-dev libblas-dev libtpl0 libmatio-dev zlib1g-dev
  libsundials-cvode6 libgtest-dev libgmock-dev libbenchmark-dev valgrind python3 python3-scipy locales
  clang libclang-rt-14-dev libboost-math-dev"
packages32="gcc-multilib g++-multilib qemu-user libsundials-cvode6:i386 liblapack3:i386
  libblas3:i386 libgfortran5:i386 zlib1g:i386"
# Headers and static archives unpacked into .deps rather than installed (folder=package): the
# full SUNDIALS -dev package drags in MPI; static LAPACK/BLAS for the 32-bit library, so that a
# host's own LAPACK cannot interfere.
unpacked="sundials64=libsundials-dev sundials32=libsundials-dev:i386 lapack32=liblapack-dev:i386
  blas32=libblas-dev:i386"

say() { echo "setup-deps: $*" >&2; }

# ---------------------------------------------------------------------------------------------
# What is missing. Outputs are captured before grep reads them: in "producer | grep -q" under
# pipefail, grep's early exit can kill the producer with SIGPIPE and fail the pipeline.
# ---------------------------------------------------------------------------------------------
native=$(dpkg --print-architecture)
need_i386=0
grep -qx i386 <<<"$(dpkg --print-foreign-architectures)" || need_i386=1

# One line per known instance, "name architecture state" (state "installed" when it is, held
# or not): a package installed for both architectures has two lines, and each wanted one must be
# there for its own architecture.
names=()
for p in $packages64 $packages32; do names+=("${p%%:*}"); done
installed=$(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "${names[@]}" 2>/dev/null || true)
missing=()
for p in $packages64 $packages32; do
  arch=$native
  [ "${p#*:}" = "$p" ] || arch=${p#*:}
  grep -qxF -e "${p%%:*} $arch installed" -e "${p%%:*} all installed" <<<"$installed" ||
    missing+=("$p")
done

# Tests check that numbers never follow the process locale: they need one with a decimal comma.
need_locale=0
grep -qi '^de_DE\.utf-\?8$' <<<"$(locale -a 2>/dev/null)" || need_locale=1

missing_unpacked=()
for entry in $unpacked; do
  [ -f "$deps/${entry%%=*}/.done" ] || missing_unpacked+=("$entry")
done
need_tpl=0
[ -f "$deps/tpl/.done" ] || need_tpl=1

if [ "$need_i386" = 0 ] && [ ${#missing[@]} = 0 ] && [ "$need_locale" = 0 ] &&
  [ ${#missing_unpacked[@]} = 0 ] && [ "$need_tpl" = 0 ]; then
  echo "dependencies ready in $deps"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# Setting up what is missing
# ---------------------------------------------------------------------------------------------
log=$(mktemp)
trap 'rm -f "$log"' EXIT

as_root=()
need_root() { # what needs root
  [ "$(id -u)" -eq 0 ] && return 0
  if ! command -v sudo >/dev/null; then
    say "$1 needs root, and sudo is missing: run as root or as a user who may use sudo"
    exit 1
  fi
  as_root=(sudo)
}

updated=0
update_lists() {
  [ "$updated" = 1 ] && return 0
  say "updating the package lists"
  # apt-get update exits 0 when downloads fail, unless told otherwise.
  "${as_root[@]}" apt-get update -q --error-on=any >"$log" 2>&1 ||
    { say "could not fetch the package lists$(apt_failure "$log")"; exit 1; }
  updated=1
}

if [ "$need_i386" = 1 ]; then
  need_root "adding the i386 architecture"
  "${as_root[@]}" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  need_root "installing ${missing[*]}"
  update_lists
  say "installing ${missing[*]}"
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1 ||
    { say "could not install ${missing[*]}$(apt_failure "$log")"; exit 1; }
fi
if [ "$need_locale" = 1 ]; then
  need_root "generating the de_DE.UTF-8 locale"
  "${as_root[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi

mkdir -p "$deps"
for entry in "${missing_unpacked[@]}"; do
  dest="$deps/${entry%%=*}"
  pkg=${entry#*=}
  # A package the lists do not offer (lists never fetched, or without i386) needs an update.
  if ! apt-cache show "$pkg" >/dev/null 2>&1; then
    need_root "updating the package lists for $pkg"
    update_lists
  fi
  say "unpacking $pkg into $dest"
  rm -rf "$dest" && mkdir -p "$dest"
  (cd "$dest" && apt-get download -q "$pkg") >"$log" 2>&1 ||
    { say "could not fetch $pkg$(apt_failure "$log")"; exit 1; }
  dpkg-deb -x "$dest"/*.deb "$dest"
  rm -f "$dest"/*.deb
  touch "$dest/.done"
done
# tpl's own source, compiled into every library.
[ "$need_tpl" = 0 ] || "$top/scripts/fetch-tpl-source.sh" "$deps"
echo "dependencies ready in $deps"
