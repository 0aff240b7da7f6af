#!/bin/sh
# Only the terminal host (hosts/terminal/) may include curses, terminfo
# or termios; everything else reaches the terminal through the virtual PC.
# Usage: curses_confined.sh <source root>
set -u
cd "$1" || exit 2
found=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((n?cursesw?/)?(n?curses|term|termcap|terminfo)\.h|termios\.h)[>"]' \
          --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
          main cfgtova cfgscns pfwin getch pc dos hosts 2>/dev/null | grep -v '^hosts/terminal/')
if [ -n "$found" ]; then
  echo "curses or termios outside hosts/terminal/:"
  echo "$found"
  exit 1
fi
echo "curses and termios only in hosts/terminal/"
