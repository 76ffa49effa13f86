#!/usr/bin/env bash
# Fetches tpl's own source (src/tpl.c, src/tpl.h and its licence) from Debian's source package
# into .deps/tpl. Every model library compiles it in with hidden symbols: Debian builds only a
# shared libtpl, which is one copy per process whose hooks all its users would share.
#
# The source package comes from the archive the machine's libtpl0 comes from, through apt
# folders of our own (sources, lists, cache), so the machine's apt set-up stays as it is. Only
# the upstream tarball is needed. It is checked against the checksum of the archive's signed
# index (apt-helper refuses a mismatch) and against the .dsc, whose own checksum comes from that
# index too.
# Usage: fetch-tpl-source.sh <deps folder>. Does nothing when the folder is already filled; a
# failure is told in one line (what could not be fetched, from where) with exit status 1.
set -euo pipefail
export LC_ALL=C
# shellcheck source-path=SCRIPTDIR source=apt-failure.sh
source "$(dirname "$0")/apt-failure.sh"
deps=$1
dest=$deps/tpl
upstream=libtpl_1.6.1.orig.tar.gz
[ -f "$dest/.done" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
fail() {
  echo "tpl source: $*" >&2
  exit 1
}

# "500 http://deb.debian.org/debian bookworm/main amd64 Packages" -> the archive and its suite.
policy=$(apt-cache policy libtpl0)
archive=$(awk '$NF == "Packages" && $2 ~ /:\/\// { print $2, $3; exit }' <<<"$policy")
[ -n "$archive" ] || fail "no archive offers libtpl0 (apt-cache policy libtpl0)"
read -r uri dist <<<"$archive"
mkdir -p "$work/lists/partial" "$work/parts" "$work/cache/archives/partial"
echo "deb-src $uri ${dist%/*} ${dist##*/}" >"$work/sources.list"
apt=(apt-get -q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
# apt-get update exits 0 when downloads fail, unless told otherwise.
"${apt[@]}" update --error-on=any >"$log" 2>&1 || fail "could not fetch the source index$(apt_failure "$log")"
# Lines: 'URI' file size HASHTYPE:hash
uris=$("${apt[@]}" source --print-uris libtpl 2>"$log") || fail "no source package libtpl in $uri$(apt_failure "$log")"
dsc_line=$(grep -E "^'[^']*' libtpl_[^ ]*\.dsc " <<<"$uris") || fail "no .dsc in the source package's files"
orig_line=$(grep -F " $upstream " <<<"$uris") || fail "the source package has no $upstream"

# Downloads the file of one print-uris line; apt-helper refuses it unless its hash matches.
download() {
  local url name size hash
  read -r url name size hash <<<"$1"
  url=${url//\'/}
  /usr/lib/apt/apt-helper download-file "$url" "$work/$name" "$hash" >"$log" 2>&1 ||
    fail "could not fetch $name$(apt_failure "$log")"
  [ "$(stat -c %s "$work/$name")" = "$size" ] || fail "$name has not $size bytes"
  echo "$work/$name"
}
dsc=$(download "$dsc_line")
orig=$(download "$orig_line")

# The .dsc lists " sha256 size name" under Checksums-Sha256.
listed=$(awk -v name="$upstream" '/^Checksums-Sha256:/ { inside = 1; next } /^[^ ]/ { inside = 0 }
  inside && $3 == name { print $1, $2 }' "$dsc")
[ -n "$listed" ] || fail "$(basename "$dsc") lists no SHA-256 of $upstream"
read -r sum _ < <(sha256sum "$orig")
actual="$sum $(stat -c %s "$orig")"
[ "$listed" = "$actual" ] || fail "$upstream does not match $(basename "$dsc"): $actual, listed $listed"

rm -rf "$dest" && mkdir -p "$dest"
tar -xzf "$orig" -C "$dest" --no-same-owner --strip-components=1 --wildcards --no-wildcards-match-slash \
  '*/src/tpl.c' '*/src/tpl.h' '*/LICENSE'
for file in src/tpl.c src/tpl.h LICENSE; do
  [ -f "$dest/$file" ] || fail "$upstream holds no $file"
done
echo "$upstream sha256 ${actual% *} from $uri" >"$dest/.done"
