#!/bin/sh
# The manual page renders with man -l and no warning from groff or man.
set -eu
page=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" >"$out/page" 2>"$out/warnings"
if [ -s "$out/warnings" ]; then
    echo "man -l printed warnings:"; cat "$out/warnings"; exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$out/page" || { echo "section $section missing"; exit 1; }
done
grep -q "TOVA_DRIVE_A" "$out/page"
grep -q "/media/floppy0" "$out/page"
grep -q "mkfs.fat -C disk.img 1440" "$out/page"
echo "manual page renders cleanly ($(wc -l <"$out/page") lines)"
