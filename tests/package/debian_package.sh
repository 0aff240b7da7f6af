#!/bin/sh
# cpack builds a Debian package that installs into a scratch root and runs.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/cfgtova_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info" | grep -Eq "Depends:.*(libncursesw6|libtinfo6)" || { echo "no ncursesw dependency:"; echo "$info"; exit 1; }
echo "$info" | grep -q "Recommends: mtools" || { echo "mtools not recommended:"; echo "$info"; exit 1; }
dpkg-deb --contents "$deb" | grep -q "usr/share/man/man1/cfgtova.1" || { echo "manual page not packaged"; exit 1; }
dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/cfgtova" --version | grep -q "cfgtova" || { echo "--version failed"; exit 1; }
echo "package $(basename "$deb") installs and runs"
