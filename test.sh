#!/usr/bin/env bash
# Installs what is missing, checks the format, the layers of src/ and the file-local names of the unity-built libraries, builds, and runs every test (GUI tests offscreen, fuzzers briefly).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/deps.sh"
"$root/tools/check-format.sh"
"$root/tools/check-layers.sh"
"$root/tools/check-unity-names.sh"
"$root/tools/build.sh" "$root/build"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
