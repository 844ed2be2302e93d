#!/usr/bin/env bash
# Installs what is missing, checks the format, the layers of src/, the file-local names of the unity-built libraries,
# that no catch-all swallows an error, that the client never runs the event loop inside an operation, that every key
# of the server's configuration is explained in docs/server.md and that the documents' links resolve, builds with
# assertions on, and runs every test (GUI tests offscreen, fuzzers briefly).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/deps.sh"
# The checks and tests written in Python run the interpreter itself, not a version manager's shim
# (pyenv's starts a dozen processes a call).
KORMID_PYTHON=$(python3 -c 'import sys; print(sys.executable)')
export KORMID_PYTHON
# The checks read the sources only: they run beside the build, and the tests wait for them.
checks=()
for check in check-format check-layers check-unity-names check-catch check-event-loop check-config-doc check-doc-links; do
  "$root/tools/$check.sh" &
  checks+=($!)
done
# What the tests run first. The rest of the build, the fuzz targets, builds on half the cores beside
# the tests, and the fuzzers run after them.
"$root/tools/build.sh" "$root/build" --target kormid_tests
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(( ($(nproc) + 1) / 2 ))} \
  "$root/tools/build.sh" "$root/build" >"$root/build/fuzz-build.log" 2>&1 &
rest=$!
for pid in "${checks[@]}"; do
  wait "$pid"
done
cd "$root/build"
# Half again as many tests as cores: the end-to-end tests spend part of their time waiting on the
# server or on a dialog's timer. The picture makers (label "screenshots") run only when asked.
jobs=$(( $(nproc) * 3 / 2 ))
# In the Czech locale the users run (each test's own environment names it too).
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 QT_QPA_PLATFORM=offscreen
status=0
ctest --output-on-failure --parallel "$jobs" --timeout 600 -LE 'screenshots|fuzz' 2>&1 | tee "$root/build/tests.log" \
  || status=${PIPESTATUS[0]}
if ! wait "$rest"; then
  tail -n 60 "$root/build/fuzz-build.log"
  if [ "$status" -ne 0 ]; then
    "$root/tools/failure-digest.sh" "$root/build/tests.log"
  fi
  exit 1
fi
ctest --output-on-failure --parallel "$jobs" --timeout 600 -L fuzz || status=$?
if [ "$status" -ne 0 ]; then
  "$root/tools/failure-digest.sh" "$root/build/tests.log"
fi
exit "$status"
