#!/usr/bin/env bash
# Installs what is missing, checks the format, the layers of src/ and the file-local names of the unity-built libraries, builds, and runs every test (GUI tests offscreen, fuzzers briefly); builds the benchmarks too.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/deps.sh"
"$root/tools/check-format.sh"
"$root/tools/check-layers.sh"
"$root/tools/check-unity-names.sh"
"$root/tools/build.sh" "$root/build"
cd "$root/build"
# The benchmarks build meanwhile, at the lowest priority: the tests leave cores idle.
nice -n 19 cmake --build . --target benchmarks --parallel "$(nproc)" >benchmarks-build.log 2>&1 &
benchmarks=$!
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
if ! wait "$benchmarks"; then
  cat benchmarks-build.log
  echo "the benchmarks did not build" >&2
  status=1
fi
exit "$status"
