#!/bin/sh
# cpack builds a Debian package that lintian accepts, that carries the
# licence, the changelog of this version and the gzipped manual page, and
# that installs into a scratch root and runs.
#   debian_package.sh <build folder> <project version>
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/cfgtova_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info" | grep -Eq "Depends:.*(libncursesw6|libtinfo6)" || { echo "no terminfo library dependency:"; echo "$info"; exit 1; }
echo "$info" | grep -q "Recommends: mtools" || { echo "mtools not recommended:"; echo "$info"; exit 1; }
echo "$info" | grep -q "^ Version: $version$" || { echo "package version is not $version:"; echo "$info"; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/cfgtova usr/share/man/man1/cfgtova.1.gz usr/share/doc/cfgtova/copyright \
         usr/share/doc/cfgtova/changelog.gz usr/share/bash-completion/completions/cfgtova; do
    echo "$contents" | grep -q " \./$f$" || { echo "$f not packaged"; exit 1; }
done

# Errors and warnings fail; lintian's notes (hardening, .comment) are shown.
command -v lintian >/dev/null || { echo "lintian missing (tests/deps.sh installs it)"; exit 1; }
if ! lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then
    echo "lintian rejects the package:"; cat "$work/lintian"; exit 1
fi
grep -v "running with root privileges" "$work/lintian" || true

dpkg -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/cfgtova"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^cfgtova ($version) " ||
    { echo "the changelog's latest entry is not $version"; exit 1; }
grep -q "Permission is hereby granted" "$doc/copyright" || { echo "copyright lacks the licence"; exit 1; }
"$work/root/usr/bin/cfgtova" --version | grep -q "cfgtova" || { echo "--version failed"; exit 1; }
echo "package $(basename "$deb") passes lintian, installs and runs"
