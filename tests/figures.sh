#!/bin/sh
# The robustness figures of the last test run: keys the storm survived, inputs
# the fuzz targets ran, faults injected. Run after tests/run_all.sh.
cd "$(dirname "$0")/.."
echo
echo "== Robustness figures =="
for build in build build-sanitize; do
    [ -d "$build/figures" ] || continue
    for f in "$build"/figures/*.txt; do
        [ -f "$f" ] || continue
        sed "s|^|  $build: |" "$f"
    done
done
log=build-fuzz/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
    # libFuzzer prints stat::number_of_executed_units per target.
    awk '/^[0-9]+\/[0-9]+ Testing: / { target = $3 }
         /stat::number_of_executed_units:/ { printf "  fuzz: %s ran %s inputs\n", target, $2 }' "$log"
fi
