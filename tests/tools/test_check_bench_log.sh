#!/usr/bin/env bash
# Runs tools/check-bench-log.sh on small benchmark outputs, one a case: a sanitizer's report or a
# benchmark's own error must fail the check, a clean run (a missed target included) must pass.
source "$(dirname "$0")/cases.sh"

# case_ NAME FAILS TEXT: TEXT is the benchmark's output; FAILS (1 or 0) says whether the check fails.
case_() {
    local name=$1 expected=$2 text=$3
    printf '%s\n' "$text" >"$dir/$name.log"
    "$check" "$dir/$name.log" >"$dir/$name.out" 2>&1
    local status=$?
    if [ "$expected" -eq 1 ] && [ "$status" -eq 0 ]; then
        echo "FAIL $name: passed"
        failures=$((failures + 1))
    elif [ "$expected" -eq 0 ] && [ "$status" -ne 0 ]; then
        echo "FAIL $name: status $status"$'\n'"$(cat "$dir/$name.out")"
        failures=$((failures + 1))
    fi
}

clean='----------------------------------------------------------------
Benchmark                      Time             CPU   Iterations
----------------------------------------------------------------
BM_LoadWithRekeying/20000   41.2 ms         41.0 ms           17'

case_ clean 0 "$clean"
case_ target-missed 0 "$clean
summary: median 41.2 ms, reference 12.0 ms, ratio 3.43 (target 2.00): missed"
case_ skip-with-error 1 "$clean
BM_ResourceOverview/2000   ERROR OCCURRED: 'the schedule did not load'"
case_ asan 1 "==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020"
case_ lsan 1 "==123==ERROR: LeakSanitizer: detected memory leaks"
case_ ubsan 1 "src/platform/DataSet.cpp:10:5: runtime error: signed integer overflow"

finish
