#!/bin/sh
# Builds and runs every test: the default build, the sanitizer build
# (AddressSanitizer and UBSan) and the libFuzzer targets, each through its
# CMake workflow preset. Stops at the first failure. Packages the tests
# need and the machine lacks are installed first (tests/deps.sh).
set -eu
cd "$(dirname "$0")/.."
tests/deps.sh
cmake --workflow --preset default
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
if [ -x tests/figures.sh ]; then tests/figures.sh; fi
