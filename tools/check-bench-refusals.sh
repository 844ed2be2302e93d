#!/usr/bin/env bash
# Shows that no benchmark judges a call that failed, and that one stopped so leaves nothing behind:
# each benchmark that calls the substitute server is run once (KORMID_BENCH_ONCE) with its server
# refusing one of its calls (KORMID_BENCH_REFUSE), and must end with status 2, naming the refused call,
# before the run's verdicts (a benchmark that ran before the refused call may have printed its own),
# with no process it started still running and nothing left in its temporary folder (TMPDIR, one of
# its own for each run). Every benchmark whose source calls the server must have a case here.
#   tools/check-bench-refusals.sh [build folder] [benchmark name ...]
# Build the benchmarks first (cmake --build build --target benchmarks). The large databases are
# kept in KORMID_BENCH_DATA; unless it is set, in a folder of the check's own, which goes at its end
# with the rest of what it made.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
own=$(mktemp -d "${TMPDIR:-/tmp}/kormid-refusals-XXXXXX")
data=${KORMID_BENCH_DATA:-$own/data}
mkdir -p "$data"
export KORMID_BENCH_DATA=$data KORMID_BENCH_ONCE=1 LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8

# The processes whose TMPDIR lies in the folder $1: those a run started, whoever their parent is now.
processes_in() {
  local folder
  folder=$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
  grep -lzE "^TMPDIR=$folder(/|\$)" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

end_processes_in() {
  local pids
  pids=$(processes_in "$1")
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null
  fi
}

# shellcheck disable=SC2317 # run by the trap
finish() {
  end_processes_in "$own"
  rm -rf "$own"
}
trap finish EXIT
trap 'exit 130' INT TERM

# name | refused method ("login": the benchmark logs in with a wrong password, or its server knows
# another one) | what names it | arguments (@build@: the build folder)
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
  "appserver/hostile_load|login|login|@build@/appserver/kormid-appserver 5 100 19 0"
  "planning/bench_timesheet_save|TdsnProjectTimeSheet.commitTransaction|commitTransaction|"
  "reports/bench_contract_sheet|TdsnBondState.getResult|getResult|"
  "project/bench_report_grids|login|login|--benchmark_filter=FinancingGridClickToPaint"
)
failed=0

# Every benchmark whose source calls the server (through the server it makes, or one it starts) has
# a case above.
covered=" "
for c in "${cases[@]}"; do
  covered+="${c%%|*} "
done
for source in "$root"/bench/*/*.cpp; do
  grep -qE '#include "(appserver/)?(Calls|DemoServer|LoopbackSession|LargeDatabase|AccountHolds|SlowPeer)\.h"|kormid-appserver|KORMID_APPSERVER' \
    "$source" || continue
  folder=$(basename "$(dirname "$source")")
  file=$(basename "$source")
  program=$(grep -E "^(kormid_add_bench|add_executable)\([A-Za-z0-9_]+ [^#]*[ ]${file//./\\.}([ )]|\$)" \
    "$(dirname "$source")/CMakeLists.txt" | head -n 1 | sed -E 's/^[a-z_]+\(([A-Za-z0-9_]+).*/\1/')
  if [ -z "$program" ]; then
    echo "refusals: bench/$folder/$file calls the server, but no benchmark of bench/$folder/CMakeLists.txt builds it"
    failed=1
  elif [[ "$covered" != *" $folder/$program "* ]]; then
    echo "refusals: $folder/$program calls the server, but no case here refuses one of its calls"
    failed=1
  fi
done

run=0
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
  run=$((run + 1))
  temporary=$own/run-$run
  log=$own/run-$run.log
  mkdir "$temporary"
  arguments=${arguments//@build@/$build}
  # shellcheck disable=SC2086
  KORMID_BENCH_REFUSE=$method TMPDIR=$temporary timeout 900 "$build/bench/$program" $arguments >"$log" 2>&1
  status=$?
  left=$(processes_in "$temporary")
  made=$(find "$temporary" -mindepth 1 -maxdepth 2 | head -n 5)
  if [ $status -ne 2 ]; then
    echo "refusals: $name with $method refused ended with status $status, not 2"
    tail -n 5 "$log"
    failed=1
  elif ! grep -q -- "$named" "$log"; then
    echo "refusals: $name: status 2, but the refused call ($named) is not named"
    tail -n 5 "$log"
    failed=1
  elif grep -qE '^verdicts:|stated targets and goals missed|^targets (held|missed)' "$log"; then
    echo "refusals: $name: the run's verdicts printed after a refused call"
    failed=1
  else
    echo "refusals: $name stops at $method refused: status 2"
  fi
  if [ -n "$left" ]; then
    echo "refusals: $name left running: $(ps -o pid=,comm= -p "$(echo "$left" | paste -sd,)" | paste -sd' ')"
    end_processes_in "$temporary"
    failed=1
  fi
  if [ -n "$made" ]; then
    echo "refusals: $name left in its temporary folder: $(echo "$made" | paste -sd' ')"
    failed=1
  fi
  rm -rf "$temporary" "$log"
done
exit $failed
