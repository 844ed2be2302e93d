#!/usr/bin/env bash
# What the failed tests of a ctest run said, in short: the failed entries, each failed assertion
# with the lines that explain it and a crash's or sanitizer's report (at most 150 lines), then the
# failed tests' names, last, where a cut output's tail still shows them. CI shows the end of a run's
# output and cuts its middle, where ctest's own output of a failed test may fall.
# Usage: tools/failure-digest.sh <ctest output file>
set -euo pipefail
log=$1
[ -f "$log" ] || exit 0
echo "== What the failed tests said"
{
  grep -E '\*\*\*(Failed|Exception|Timeout)|Subprocess (aborted|killed)' "$log" || true
  grep -E -A10 ': Failure$|(ERROR|WARNING): [A-Za-z]+Sanitizer|runtime error:|terminate called' "$log" || true
} | cut -c1-300 | head -n 150 || true
echo "== The failed tests"
{ grep -E '^\[  FAILED  \] [A-Za-z]' "$log" || true; } | sort -u | cut -c1-300 | head -n 40 || true
