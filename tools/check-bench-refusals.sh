#!/usr/bin/env bash
# Shows that no benchmark judges a call that failed: each benchmark that calls the substitute server
# is run once (KORMID_BENCH_ONCE) with its server refusing one of its calls (KORMID_BENCH_REFUSE),
# and must end with status 2, naming the refused call, before the run's verdicts (a benchmark that ran
# before the refused call may have printed its own).
#   tools/check-bench-refusals.sh [build folder] [benchmark name ...]
# Build the benchmarks first (cmake --build build --target benchmarks). The large databases are
# kept in KORMID_BENCH_DATA (a temporary folder unless set).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
data=${KORMID_BENCH_DATA:-$(mktemp -d)}
export KORMID_BENCH_DATA=$data KORMID_BENCH_ONCE=1 LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
# name | refused method ("login": the benchmark logs in with a wrong password) | what names it | arguments
cases=(
  "appserver/bench_appserver|TdsnProjectPlaces.getRecordCount|TdsnProjectPlaces.getRecordCount|--only-first-page 500 --seconds 0.2"
  "appserver/bench_project_list|TdsnProject.setFiltr|TdsnProject.setFiltr|--benchmark_filter=BM_ProjectListPage/projects:500/last:0/cold:0"
  "appserver/bench_scale|TdsnProject.setFiltr|TdsnProject.setFiltr|--benchmark_filter=ListSortedByNameAgainstRaw"
  "appserver/bench_scale|TdsnProject.getRecordCount|TdsnProject.getRecordCount|--benchmark_filter=ListSearchedByNameAgainstRaw"
  "appserver/bench_list_under_writes|TdsnProject.getResultLimit|TdsnProject.getResultLimit|"
  "appserver/bench_documents|TdsnProjectDocs.getContent|TdsnProjectDocs.getContent|"
  "appserver/bench_large_answer|TdsnProjectInci.getResult|getResult|"
  "appserver/bench_slow_download|TdsnProjectDocs.getContent|getContent|"
  "appserver/bench_timesheet|TdsnProjectTimeSheet.commitTransaction|TdsnProjectTimeSheet.commitTransaction|3"
  "planning/bench_timesheet_save|TdsnProjectTimeSheet.commitTransaction|commitTransaction|"
  "reports/bench_contract_sheet|TdsnBondState.getResult|getResult|"
  "project/bench_report_grids|login|login|--benchmark_filter=FinancingGridClickToPaint"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r program method named arguments <<<"$c"
  name=${program#*/}
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  if [ ! -x "$build/bench/$program" ]; then
    echo "refusals: $name: not built"
    failed=1
    continue
  fi
  log=$(mktemp)
  # shellcheck disable=SC2086
  KORMID_BENCH_REFUSE=$method timeout 900 "$build/bench/$program" $arguments >"$log" 2>&1
  status=$?
  if [ $status -ne 2 ]; then
    echo "refusals: $name with $method refused ended with status $status, not 2"
    tail -n 5 "$log"
    failed=1
  elif ! grep -q -- "$named" "$log"; then
    echo "refusals: $name: status 2, but the refused call ($named) is not named"
    tail -n 5 "$log"
    failed=1
  elif grep -qE '^verdicts:|stated targets and goals missed' "$log"; then
    echo "refusals: $name: the run's verdicts printed after a refused call"
    failed=1
  else
    echo "refusals: $name stops at $method refused: status 2"
  fi
  rm -f "$log"
done
exit $failed
