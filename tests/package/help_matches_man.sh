#!/bin/sh
# --help prints the usage block of the manual page, word for word.
set -eu
prog=$1
page=$2
help=$("$prog" --help)
for phrase in "TOVA_DRIVE_A" "TOVA_DRIVE_B" "/media/floppy0" "/media/floppy1" \
              "F1" "F5" "F6" "F10" "TOVA.EXE is taken from there"; do
    echo "$help" | grep -qF -- "$phrase" || { echo "--help lacks: $phrase"; exit 1; }
    grep -qF -- "$phrase" "$page" || { echo "manual page lacks: $phrase"; exit 1; }
done
# Word for word: the page's DESCRIPTION and OPTIONS as man renders them
# (wide enough that nothing is hyphenated), the heading OPTIONS as --help
# writes it, against --help after its usage lines.
words() { tr -s ' \t\n' '\n' | sed 's/:$//' | grep -v '^$'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
MANWIDTH=1000 man -l "$page" 2>/dev/null | col -b |
    awk '/^[A-Z][A-Z ]*$/ { inside = ($0 == "DESCRIPTION" || $0 == "OPTIONS") }
         inside' | sed '1d; s/^OPTIONS$/Options/' | words > "$work/page"
echo "$help" | sed '1,/^$/d' | words > "$work/help"
if ! diff -u "$work/page" "$work/help"; then
    echo "--help and the manual page's DESCRIPTION and OPTIONS differ (above: page, then --help)"
    exit 1
fi
"$prog" --bogus >/dev/null 2>&1 && { echo "a bad argument was accepted"; exit 1; }
status=0; "$prog" --bogus >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "a bad argument gave status $status, not 2"; exit 1; }
echo "--help and the manual page agree"
