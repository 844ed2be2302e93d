#!/usr/bin/env bash
# Builds the server, the wire library and the server's tests with ThreadSanitizer in a folder of its
# own, runs those tests there (each serves from its own process, on the server's I/O and worker
# threads), and fails on any report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
# -O1: the sanitizer's own checks dominate the run time, and the files compile faster than at -O2.
# No benchmarks: only the server's tests run here.
"$root/tools/build.sh" "$build" --target kormid-appserver -DKORMID_TSAN=ON -DKORMID_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
# The programs the server's tests run.
cmake --build "$build" --target kormid_server_test_programs --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Every report goes to a file of its own process, whatever the test's own verdict; any such file
# fails the pass. tools/sanitize-thread.supp names the third-party frames it leaves out, each with why.
reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="log_path=$reports/report:suppressions=$root/tools/sanitize-thread.supp:second_deadlock_stack=1:history_size=4"
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build/tests/appserver" --output-on-failure \
  --parallel "$(nproc)" --timeout 1800 2>&1 | tee "$build/tests.log" || status=${PIPESTATUS[0]}
if compgen -G "$reports/report.*" >/dev/null; then
  for report in "$reports"/report.*; do
    echo "== $report"
    head -n 80 "$report"
  done
  echo "ThreadSanitizer reports: $(ls "$reports" | wc -l) processes, in $reports" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  "$root/tools/failure-digest.sh" "$build/tests.log"
fi
exit "$status"
