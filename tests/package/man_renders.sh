#!/bin/sh
# The manual page, as it stands in the source, renders with man -l and no
# warning from groff or man, and names the project's version in its footer.
#   man_renders.sh <page> <project version>
set -eu
page=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" >"$out/page" 2>"$out/warnings"
if [ -s "$out/warnings" ]; then
    echo "man -l printed warnings:"; cat "$out/warnings"; exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$out/page" || { echo "section $section missing"; exit 1; }
done
grep -q "TOVA_DRIVE_A" "$out/page"
grep -q "/media/floppy0" "$out/page"
grep -q "mkfs.fat -C disk.img 1440" "$out/page"
footer=$(grep . "$out/page" | tail -n 1)
echo "$footer" | grep -q "^cfgtova $version " ||
    { echo "the footer does not name version $version (.TH line of $page): $footer"; exit 1; }
echo "manual page renders cleanly ($(wc -l <"$out/page") lines)"
