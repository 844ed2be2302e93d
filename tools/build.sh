#!/usr/bin/env bash
# Configures and builds into the given folder (default: build): everything, or only the targets
# named by leading --target options; further options go to the first configure. The build type,
# the compiler (clang where installed) and the unity batches are CMakeLists.txt's defaults, so a
# folder configured by hand builds the same way; here warnings are errors as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
targets=()
while [ $# -ge 2 ] && [ "$1" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
# The compiler's heap in huge pages: on a virtual machine a page fault is dear, and the compiler
# touches hundreds of megabytes a unit (a test file: 3.5 s of processor time instead of 4.1 s).
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DKORMID_WERROR=ON "$@" >/dev/null
fi
# CMAKE_BUILD_PARALLEL_LEVEL, where set, bounds the jobs (a shared machine, a small one).
cmake --build "$build" "${targets[@]}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
