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
    # The storms of the test command, one line each: "N keys survived in M
    # runs of the program (seed S)"; added up into one line of the same words.
    cat "$build"/figures/storm/*.txt 2>/dev/null | awk -v build="$build" '
        { keys += $1; runs += $5; seed = $NF; sub(/\)$/, "", seed); seed += 0; n++
          if (n == 1 || seed < low) low = seed; if (n == 1 || seed > high) high = seed }
        END { if (n) printf "  %s: %d keys survived in %d runs of the program (%d storms, seeds %s to %s)\n",
                            build, keys, runs, n, low, high }'
done
log=build-fuzz/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
    # libFuzzer prints stat::number_of_executed_units per target.
    awk '/^[0-9]+\/[0-9]+ Testing: / { target = $3 }
         /stat::number_of_executed_units:/ { printf "  fuzz: %s ran %s inputs\n", target, $2 }' "$log"
fi
