#!/bin/sh
# cmake --install --strip puts the stripped program in bin/, its gzipped
# page in share/man/man1/, its bash completion where bash-completion looks,
# the licence and the changelog in share/doc/.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr/local" --strip >/dev/null
prog="$root/usr/local/bin/cfgtova"
test -x "$prog" || { echo "bin/cfgtova missing"; exit 1; }
file -b "$prog" | grep -q ", stripped" || { echo "bin/cfgtova not stripped: $(file -b "$prog")"; exit 1; }
for f in share/man/man1/cfgtova.1.gz share/doc/cfgtova/copyright share/doc/cfgtova/changelog.gz \
         share/bash-completion/completions/cfgtova; do
    test -f "$root/usr/local/$f" || { echo "$f missing"; exit 1; }
done
gzip -t "$root/usr/local/share/man/man1/cfgtova.1.gz" || { echo "manual page not gzipped"; exit 1; }
"$prog" --version | grep -q "cfgtova" || { echo "--version failed"; exit 1; }
# The installed completion completes with the installed program.
reply=$(bash -c '. "$1"; COMP_WORDS=("$2" --make); COMP_CWORD=1; _cfgtova; echo "${COMPREPLY[*]}"' \
        sh "$root/usr/local/share/bash-completion/completions/cfgtova" "$prog")
[ "$reply" = "--make-disk" ] || { echo "the installed completion gives '$reply' for --make"; exit 1; }
echo "install tree complete"
