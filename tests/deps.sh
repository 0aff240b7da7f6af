#!/bin/bash
# Installs with apt-get the Debian packages the build and the tests need and
# this machine lacks; does nothing when all are there. Package names given as
# arguments are added to the list (.ci/run adds its formatter).
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev make pkg-config libgtest-dev libgmock-dev libvterm-dev
          libbenchmark-dev libncurses-dev ncurses-term tmux mtools dosfstools man-db groff-base
          dpkg-dev file lintian python3 luit locales "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
