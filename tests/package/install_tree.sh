#!/bin/sh
# cmake --install puts the program in bin/ and its page in share/man/man1/.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr/local" >/dev/null
test -x "$root/usr/local/bin/cfgtova" || { echo "bin/cfgtova missing"; exit 1; }
test -f "$root/usr/local/share/man/man1/cfgtova.1" || { echo "man1/cfgtova.1 missing"; exit 1; }
"$root/usr/local/bin/cfgtova" --version | grep -q "cfgtova" || { echo "--version failed"; exit 1; }
if grep -q "@PROJECT_VERSION@" "$root/usr/local/share/man/man1/cfgtova.1"; then
    echo "version not filled into the manual page"; exit 1
fi
echo "install tree complete"
