#!/usr/bin/env bash
# Fails when a benchmark's output shows a fault: a sanitizer's report, or an error the benchmark
# itself raised (Google Benchmark's "ERROR OCCURRED", from SkipWithError), which ends its program
# with status 0 and leaves the figures of the run unmeasured.
#   tools/check-bench-log.sh LOG
set -euo pipefail
log=$1
status=0
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
  echo "bench: $log: a sanitizer report"
  status=1
fi
if grep -q 'ERROR OCCURRED' "$log"; then
  echo "bench: $log: a benchmark error:"
  grep 'ERROR OCCURRED' "$log" | head -n 5
  status=1
fi
exit $status
