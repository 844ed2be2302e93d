#!/usr/bin/env bash
# Starts the substitute server and the client from a built tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
exec "$build/src/kormid-client"
