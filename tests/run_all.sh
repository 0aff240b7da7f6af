#!/bin/sh
# Builds and runs every test: the default build, the sanitizer build
# (AddressSanitizer and UBSan) and the libFuzzer targets, each through its
# CMake workflow preset. Stops at the first failure. Packages the tests
# need and the machine lacks are installed first (tests/deps.sh).
# Builds and tests run on every core unless CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL say otherwise.
set -eu
cd "$(dirname "$0")/.."
tests/deps.sh
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$jobs}"
cmake --workflow --preset default
# Every test says what kind it is (ctest -L); none is left without a label.
unlabelled=$(ctest --test-dir build -N -LE . | sed -n 's/^Total Tests: //p')
[ "$unlabelled" = 0 ] || { ctest --test-dir build -N -LE .; echo "tests without a label"; exit 1; }
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
if [ -x tests/figures.sh ]; then tests/figures.sh; fi
