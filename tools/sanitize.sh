#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own,
# runs every test and every benchmark once there, and fails on any report of either and on a
# benchmark's own error (tools/check-bench-log.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
# -O1: the sanitizers' own checks dominate the run time, and the whole tree compiles faster than at -O2.
"$root/tools/build.sh" "$build" -DKORMID_ASAN=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
cmake --build "$build" --target benchmarks hostile_load --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# A report ends the program with an error: the test or the benchmark fails with it.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tools/sanitize-leaks.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$build"
jobs=$(( $(nproc) * 3 / 2 ))
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 1800 -LE screenshots 2>&1 \
  | tee "$build/tests.log" || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  "$root/tools/failure-digest.sh" "$build/tests.log"
  exit "$status"
fi

# Each benchmark once (one sample of its path and its reference): its reports, not its figures. A
# target a sanitized build misses is no fault; a report, a crash, a kill or a benchmark's error is.
# The exit statuses say which: 0 every target held, 1 one missed (with KORMID_BENCH_ONCE set, a
# benchmark of bench/Interleaved.h prints its misses and still ends with 0; the programs with
# verdicts of their own end with 1), 2 it could not measure, 128 and above a signal.
# They run side by side, half as many as cores at once: one after another they took longer than
# the tests.
export KORMID_BENCH_ONCE=1 QT_QPA_PLATFORM=offscreen
cpus=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
slots=$(( ($(nproc) + 1) / 2 ))
failed=()
declare -A running=()
judge() {
  local name=$1 status=$2
  echo "== $name: exit status $status"
  if [ "$status" -ge 2 ] || ! "$root/tools/check-bench-log.sh" "$build/sanitize-$name.log"; then
    tail -n 60 "$build/sanitize-$name.log"
    failed+=("$name")
  fi
}
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  judge "${running[$pid]}" "$status"
  unset "running[$pid]"
}
launch() {
  local name=$1
  shift
  while [ ${#running[@]} -ge "$slots" ]; do
    reap
  done
  "$@" >"$build/sanitize-$name.log" 2>&1 &
  running[$!]=$name
}
while IFS= read -r bench; do
  name=$(basename "$bench")
  case "$name" in
    hostile_load) launch "$name" "$bench" "$build/appserver/kormid-appserver" 10 200 19 2000 ;;
    # Its full run fills lists of up to 50,000 rows through the server's writes: under the sanitizers
    # that had not ended after a quarter of an hour. The first page of a list of 500 takes the same
    # paths, server and clients.
    bench_appserver) launch "$name" "$bench" --only-first-page 500 --seconds 0.2 --server-cpus "$cpus" --client-cpus "$cpus" ;;
    bench_timesheet) launch "$name" "$bench" 3 ;;
    *) launch "$name" "$bench" --benchmark_min_time=0 ;;
  esac
done < <(find "$build/bench" -type f -executable \( -name 'bench_*' -o -name hostile_load \) | sort)
while [ ${#running[@]} -gt 0 ]; do
  reap
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Benchmarks with a sanitizer report, an error or a crash: ${failed[*]}" >&2
  exit 1
fi
