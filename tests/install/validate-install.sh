#!/usr/bin/env bash
# Installs the build in $1 into a temporary prefix and checks that the
# desktop integration is where desktops look for it and passes the
# freedesktop validators.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

id=example.qb5rt.kvlorb4cw
for f in bin/kvlorb4-cw bin/kvlorb4-decode bin/kvlorb4-morse \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/kvlorb4-cw.svg \
         share/icons/hicolor/16x16/apps/kvlorb4-cw.png share/icons/hicolor/256x256/apps/kvlorb4-cw.png \
         share/man/man1/kvlorb4-cw.1 share/man/man1/kvlorb4-decode.1 share/man/man1/kvlorb4-morse.1; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done
[[ -x "$prefix/bin/kvlorb4-cw" ]] || { echo "kvlorb4-cw is not executable"; exit 1; }

desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop"
# "Open With" from a file manager hands over the file and offers the types.
grep -qx 'Exec=kvlorb4-cw %f' "$desktop" || { echo "the desktop entry does not take a file"; exit 1; }
grep -qx 'MimeType=.*text/plain;.*' "$desktop" || { echo "the desktop entry names no text type"; exit 1; }
grep -qx 'MimeType=.*audio/flac;.*' "$desktop" || { echo "the desktop entry names no audio type"; exit 1; }
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"
# Each program and its manual page name the same version, and the page reads
# without a warning from the formatter.
for program in kvlorb4-cw kvlorb4-decode kvlorb4-morse; do
  version=$("$prefix/bin/$program" --version)
  [[ "$version" =~ ^$program\ [0-9]+\.[0-9]+ ]] || { echo "$program --version says: $version"; exit 1; }
  page="$prefix/share/man/man1/$program.1"
  grep -q "\"${version}\"" "$page" || { echo "$page does not name $version"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z "$warnings" ]] || { echo "$page: $warnings"; exit 1; }
done
grep -q '<binary>kvlorb4-morse</binary>' "$prefix/share/metainfo/$id.metainfo.xml" ||
  { echo "the metainfo does not provide kvlorb4-morse"; exit 1; }
echo "installed files are valid"
