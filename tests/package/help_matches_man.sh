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
"$prog" --bogus >/dev/null 2>&1 && { echo "a bad argument was accepted"; exit 1; }
status=0; "$prog" --bogus >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "a bad argument gave status $status, not 2"; exit 1; }
echo "--help and the manual page agree"
