#!/usr/bin/env bash
# Builds what is needed, starts the substitute server with demo data on a free loopback port
# and starts the client against it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/deps.sh"
# Only the two programs: a later ./test.sh builds the tests, the fuzzers and the rest.
"$root/tools/build.sh" "$root/build" --target kormid-client --target kormid-appserver
exec "$root/tools/start-demo.sh" "$root/build"
