#!/bin/sh
# cmake --install --strip puts the stripped program in bin/, its gzipped
# page in share/man/man1/, the licence and the changelog in share/doc/.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr/local" --strip >/dev/null
prog="$root/usr/local/bin/cfgtova"
test -x "$prog" || { echo "bin/cfgtova missing"; exit 1; }
file -b "$prog" | grep -q ", stripped" || { echo "bin/cfgtova not stripped: $(file -b "$prog")"; exit 1; }
for f in share/man/man1/cfgtova.1.gz share/doc/cfgtova/copyright share/doc/cfgtova/changelog.gz; do
    test -f "$root/usr/local/$f" || { echo "$f missing"; exit 1; }
done
gzip -t "$root/usr/local/share/man/man1/cfgtova.1.gz" || { echo "manual page not gzipped"; exit 1; }
"$prog" --version | grep -q "cfgtova" || { echo "--version failed"; exit 1; }
echo "install tree complete"
