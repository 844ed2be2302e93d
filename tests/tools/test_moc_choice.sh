#!/usr/bin/env bash
# Builds a one-file Qt program whose moc is chosen by cmake/KormidHelpers.cmake's
# kormid_moc_only_if_needed, then gives the file its first Q_OBJECT and builds again, without
# running cmake by hand: the second build must turn moc on and link.
#   test_moc_choice.sh HELPERS [CMAKE [PLATFORM-DIR [CONFIGURE-OPTION...]]]: the project build's
#   platform folder (CMakeFiles/<version>, what CMake found of the system and the compiler) and the
#   options (the compiler, the results of the checks that build made) spare the probe's configure
#   its own checks.
source "$(dirname "$0")/cases.sh"
helpers=$check
cmake=${2:-cmake}
platform=${3:-}
configure=("${@:4}")
if [ -n "$platform" ]; then
    # CMake keeps a platform folder only where the cache marks it as made.
    mkdir -p "$dir/build/CMakeFiles/${platform##*/}"
    cp "$platform/CMakeSystem.cmake" "$platform/CMakeCXXCompiler.cmake" "$dir/build/CMakeFiles/${platform##*/}/"
    configure+=(-DCMAKE_PLATFORM_INFO_INITIALIZED=1)
fi

cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(moc_choice CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Core)
include($helpers)
add_executable(probe main.cpp)
target_link_libraries(probe PRIVATE Qt6::Core)
kormid_moc_only_if_needed(probe main.cpp)
CMAKE
cat >"$dir/main.cpp" <<'CPP'
int main() { return 0; }
CPP
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if ! "$cmake" -S "$dir" -B "$dir/build" "${generator[@]}" "${configure[@]}" >"$dir/log" 2>&1 ||
    ! "$cmake" --build "$dir/build" >>"$dir/log" 2>&1; then
    echo "FAIL first build"$'\n'"$(tail -n 30 "$dir/log")"
    exit 1
fi
# Later than the first build's stamp, whatever the file system's time resolution.
sleep 1
cat >"$dir/main.cpp" <<'CPP'
#include <QObject>

class Probe : public QObject {
    Q_OBJECT
};

int main()
{
    Probe probe;
    return probe.metaObject()->className()[0] == 'P' ? 0 : 1;
}

#include "main.moc"
CPP
if ! "$cmake" --build "$dir/build" >"$dir/log" 2>&1; then
    echo "FAIL the build after the first Q_OBJECT"$'\n'"$(tail -n 30 "$dir/log")"
    failures=$((failures + 1))
elif ! "$dir/build/probe"; then
    echo "FAIL the program's meta-object"
    failures=$((failures + 1))
fi

finish
