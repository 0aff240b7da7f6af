#!/bin/sh
# Builds and runs every test: the default build, the sanitizer build
# (AddressSanitizer and UBSan) and the libFuzzer targets, each through its
# CMake workflow preset. Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset default
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
if [ -x tests/figures.sh ]; then tests/figures.sh; fi
