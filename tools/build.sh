#!/usr/bin/env bash
# Configures and builds into the given folder (default: build): everything, or only the targets
# named by leading --target options; further options go to the first configure. Clang is preferred so the
# fuzz targets can be built; warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
targets=()
while [ $# -ge 2 ] && [ "$1" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
compiler=()
if command -v clang++ >/dev/null 2>&1; then
  # Line tables are enough for the error report's and a debugger's stack traces, and make every
  # file compile and link about a fifth faster than full debug information.
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
fi
# The compilers spent a fifth of their time in page faults as their heaps grew: glibc's heap on huge
# pages, grown in large steps, takes that to a few percent (a glibc or kernel without them ignores it).
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" "${compiler[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORMID_WERROR=ON -DKORMID_UNITY=ON "$@" >/dev/null
fi
# CMAKE_BUILD_PARALLEL_LEVEL, where set, bounds the jobs (a shared machine, a small one).
cmake --build "$build" "${targets[@]}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
