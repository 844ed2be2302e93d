# Shared build settings and one helper per kind of target.

set(KORMID_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(KORMID_WERROR)
  list(APPEND KORMID_WARNINGS -Werror)
endif()

# Line tables are enough for the error report's and a debugger's stack traces, and compile faster
# than full debug information.
add_compile_options("$<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANG_AND_ID:CXX,Clang>>:-gline-tables-only>")

if(KORMID_ASAN)
  # Undefined behaviour stops the program, so a test or benchmark that meets it fails.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KORMID_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# lld links in a quarter of the system linker's processor time (the 132 test programs: 53 s
# against 211 s), one thread a link: the links run side by side, one a core.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KORMID_HAVE_LLD)
if(KORMID_HAVE_LLD)
  add_link_options(-fuse-ld=lld LINKER:--threads=1)
endif()

# The libraries link as shared objects, in every build folder alike: under the tests each library
# then runs its own optimized code (a statically linked test program took the test code's
# unoptimized copies of shared templates for the libraries too), and the hundred-odd test programs
# do not each copy the libraries' code.
set(KORMID_LIBRARY_KIND SHARED)

# libFuzzer needs clang; without it the fuzz targets are simply not built. They bring the address
# sanitizer of their own, which a thread-sanitized build cannot link.
include(CheckCXXSourceCompiles)
set(KORMID_FUZZ OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT KORMID_ASAN AND NOT KORMID_TSAN)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles(
    "#include <cstdint>
     #include <cstddef>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    KORMID_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(KORMID_HAVE_LIBFUZZER)
    set(KORMID_FUZZ ON)
  endif()
endif()

# The system headers nearly every file includes (Qt, the JSON library, the standard library) are
# parsed once per library instead of once per file: most of a file's compile time went there.
option(KORMID_PCH "Precompile the common system headers" ON)
set(KORMID_PCH_CORE <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <variant> <vector>
    <QtCore/QtCore> <nlohmann/json.hpp>)
set(KORMID_PCH_GUI ${KORMID_PCH_CORE} <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(KORMID_PCH_TESTS ${KORMID_PCH_GUI} <QtSql/QtSql> <gtest/gtest.h>
    ${PROJECT_SOURCE_DIR}/tests/support/JsonPrint.h)
# The client's headers that a third or more of the test files include (with what they include):
# parsing them took a third of a test file's compile time. A change to one of them recompiles
# every test file.
set(KORMID_PCH_TESTS_CLIENT)
foreach(header platform/DateTime.h platform/ResultTable.h platform/DataSet.h platform/DataSetModel.h
        platform/ServerChannel.h platform/ServerMethodClient.h platform/MessageBoxes.h server/JsonCodec.h
        server/RecordClass.h server/u_globalRecord.h server/u_Sort.h app/u_LogFile.h app/u_dmAppSession.h
        app/u_dmApp.h app/u_Config.h app/u_LanguageTexts.h app/u_FileError.h app/u_ProjectRights.h
        app/u_ProjectDetailForm.h toolkit/u_RegisterDecl.h toolkit/u_RegisterProxy.h
        toolkit/u_ModalRunner.h toolkit/u_TreeRows.h toolkit/u_RegisterView.h)
  list(APPEND KORMID_PCH_TESTS_CLIENT ${PROJECT_SOURCE_DIR}/src/${header})
endforeach()

# kormid_precompile(target CORE|GUI) gives a library precompiled headers. The libraries that know
# no widgets (the wire library, the core, the server's) share one set, made by a target of its own,
# instead of each making its own copy of the same headers. The windows library's set is made by a
# target of its own too: one without moc, so that it is made while moc reads the windows' headers,
# not after.
function(kormid_precompile target kind)
  if(NOT KORMID_PCH)
    return()
  endif()
  string(TOLOWER ${kind} set)
  if(NOT TARGET kormid_${set}_headers)
    file(WRITE ${PROJECT_BINARY_DIR}/kormid_${set}_headers.cpp "")
    add_library(kormid_${set}_headers OBJECT ${PROJECT_BINARY_DIR}/kormid_${set}_headers.cpp)
    set_target_properties(kormid_${set}_headers PROPERTIES AUTOMOC OFF
                          POSITION_INDEPENDENT_CODE ON)
    kormid_target_defaults(kormid_${set}_headers)
    if(kind STREQUAL "CORE")
      target_link_libraries(kormid_${set}_headers PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
    else()
      target_link_libraries(kormid_${set}_headers PRIVATE Qt6::Widgets nlohmann_json::nlohmann_json)
    endif()
    target_precompile_headers(kormid_${set}_headers PRIVATE ${KORMID_PCH_${kind}})
  endif()
  target_precompile_headers(${target} REUSE_FROM kormid_${set}_headers)
endfunction()

# Boost.Beast over Asio, with TLS: what the client's link and the server's transport are made of,
# whose headers took a third of each such file's compile time. kormid_precompile_beast(target)
# gives a target of those files alone the one precompiled set, made once for all of them (a target
# of its own, without moc, made from the first cores free).
set(KORMID_PCH_BEAST <algorithm> <chrono> <memory> <optional> <string> <vector> <boost/asio/connect.hpp>
    <boost/asio/executor_work_guard.hpp> <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp>
    <boost/asio/posix/stream_descriptor.hpp> <boost/asio/post.hpp> <boost/asio/ssl.hpp>
    <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/asio/write.hpp> <boost/beast/core.hpp>
    <boost/beast/http.hpp> <boost/beast/ssl.hpp>)
function(kormid_precompile_beast target)
  if(NOT KORMID_PCH)
    return()
  endif()
  if(NOT TARGET kormid_beast_headers)
    file(WRITE ${PROJECT_BINARY_DIR}/kormid_beast_headers.cpp "")
    add_library(kormid_beast_headers OBJECT ${PROJECT_BINARY_DIR}/kormid_beast_headers.cpp)
    set_target_properties(kormid_beast_headers PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
    kormid_target_defaults(kormid_beast_headers)
    target_link_libraries(kormid_beast_headers PRIVATE Boost::headers OpenSSL::SSL)
    target_precompile_headers(kormid_beast_headers PRIVATE ${KORMID_PCH_BEAST})
  endif()
  target_precompile_headers(${target} REUSE_FROM kormid_beast_headers)
endfunction()

# Test code is compiled without optimization: optimizing it took half of each test file's compile
# time, and the tests spend their time in the libraries, which keep the build type's flags.
# It keeps its inline functions to itself, so that a library's calls reach the library's own
# optimized copies, not the test's.
# Nor does it carry line tables: a failed check names its file and line through GoogleTest, and
# the tables took a tenth of each test file's compile and link time.
set(KORMID_TEST_COMPILE_OPTIONS -O0 -g0 -fvisibility-inlines-hidden)

# Tests share one set of precompiled headers, benchmarks (optimized as the libraries are) another;
# each set is made by a target of its own that links what they link. Clang accepts it for a file
# that defines macros the set does not know, never one that defines them differently, so the set's
# target does not link QtTest (its source folder macro differs).
function(kormid_shared_headers target set)
  if(NOT KORMID_PCH)
    return()
  endif()
  if(NOT TARGET kormid_${set}_headers)
    find_package(GTest REQUIRED)
    file(WRITE ${PROJECT_BINARY_DIR}/kormid_${set}_headers.cpp "")
    add_library(kormid_${set}_headers OBJECT ${PROJECT_BINARY_DIR}/kormid_${set}_headers.cpp)
    set_target_properties(kormid_${set}_headers PROPERTIES AUTOMOC OFF)
    kormid_target_defaults(kormid_${set}_headers)
    if(set STREQUAL "test")
      target_compile_options(kormid_${set}_headers PRIVATE ${KORMID_TEST_COMPILE_OPTIONS})
      # Every test links the core through its support library; the client's headers need the
      # windows library's include folder and definitions. Taken from its properties, not by
      # linking it: so the set is made while moc reads the windows' headers, not after.
      target_include_directories(kormid_${set}_headers PRIVATE
        $<TARGET_PROPERTY:kormid_gui,INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(kormid_${set}_headers PRIVATE
        $<TARGET_PROPERTY:kormid_core,INTERFACE_COMPILE_DEFINITIONS>)
      target_precompile_headers(kormid_${set}_headers PRIVATE ${KORMID_PCH_TESTS} ${KORMID_PCH_TESTS_CLIENT})
    else()
      # Benchmarks are built on request only, and so are their headers.
      set_target_properties(kormid_${set}_headers PROPERTIES EXCLUDE_FROM_ALL ON)
      target_precompile_headers(kormid_${set}_headers PRIVATE ${KORMID_PCH_TESTS})
    endif()
    target_link_libraries(kormid_${set}_headers PRIVATE Qt6::Widgets Qt6::Sql nlohmann_json::nlohmann_json
                          GTest::gtest)
  endif()
  target_precompile_headers(${target} REUSE_FROM kormid_${set}_headers)
endfunction()

# kormid_share_test_headers(target) gives test code its compile options and the tests' headers.
function(kormid_share_test_headers target)
  target_compile_options(${target} PRIVATE ${KORMID_TEST_COMPILE_OPTIONS})
  kormid_shared_headers(${target} test)
endfunction()

# moc runs only for a program whose own files declare Qt meta-objects: scanning and compiling an
# empty moc file for each of a hundred test programs was a good part of a fresh build. The choice
# is made when cmake runs, so each file of a program without moc is a configure dependency: the
# build after a file gains its first Q_OBJECT runs cmake again and turns moc on, instead of failing
# to link. Editing such a file costs a cmake run of a few seconds, no compile.
function(kormid_moc_only_if_needed target)
  set(needs_moc OFF)
  set(scanned "")
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(base ${path} NAME_WE)
    foreach(file ${path} ${dir}/${base}.h)
      if(EXISTS ${file})
        list(APPEND scanned ${file})
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"[^\"]*\\.moc\"")
        if(hits)
          set(needs_moc ON)
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needs_moc})
  if(NOT needs_moc)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scanned})
  endif()
endfunction()

# moc runs through a wrapper that leaves the compiler's own include folders out of its search path
# (see moc.sh.in): the same output for a third of the processor time.
get_target_property(KORMID_REAL_MOC Qt6::moc LOCATION)
set(KORMID_MOC_DROPPED_CASES "")
set(implicit_dirs ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
list(REMOVE_DUPLICATES implicit_dirs)
foreach(dir ${implicit_dirs})
  string(APPEND KORMID_MOC_DROPPED_CASES "    \"-I${dir}\") ;;\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc.sh.in ${PROJECT_BINARY_DIR}/kormid-moc.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KORMID_MOC ${PROJECT_BINARY_DIR}/kormid-moc.sh)

function(kormid_target_defaults target)
  target_compile_options(${target} PRIVATE ${KORMID_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${KORMID_MOC})
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                               QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# Files a batch of a test program. A group's program (kormid_test_group) of twenty files compiled in
# batches of eight took two fifths of the processor time of the same files compiled one by one.
set(KORMID_TEST_BATCH_SIZE 8)

# kormid_test_program(target SOURCES ... LIBS ... [DEFINITIONS ...] [DEPENDS ...] [PCH_FROM t]) makes
# a test program: the tests' main, compile options and precompiled headers (the tests' own, or
# those of PCH_FROM), its files in batches.
function(kormid_test_program target)
  cmake_parse_arguments(P "" "PCH_FROM" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KORMID_TEST_PROGRAMS ${target})
  kormid_target_defaults(${target})
  kormid_moc_only_if_needed(${target} ${P_SOURCES})
  kormid_share_test_headers(${target})
  target_link_libraries(${target} PRIVATE kormid_testsupport ${P_LIBS} GTest::gtest)
  if(P_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
  endif()
  if(P_DEPENDS)
    add_dependencies(${target} ${P_DEPENDS})
  endif()
  if(P_PCH_FROM AND KORMID_PCH)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${P_PCH_FROM})
  endif()
  # A program of several files compiles them in batches, as the libraries do (names a file keeps
  # to itself must differ across the program: tools/check-unity-names.sh).
  set(cpp_files ${P_SOURCES})
  list(FILTER cpp_files INCLUDE REGEX "\\.cpp$")
  list(LENGTH cpp_files source_count)
  if(KORMID_UNITY AND source_count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORMID_TEST_BATCH_SIZE})
  endif()
endfunction()

# kormid_add_test(name SOURCES a.cpp b.cpp LIBS kormid_gui [GROUP g] [DEFINITIONS d...] [DEPENDS t...]
#                 [PCH_FROM t] [TIMEOUT s] [SHARDS n] [LONG] [SHOTS | SHOTS_ONLY] [PLAIN_HEAP])
# Registers a GoogleTest program with ctest; every test runs offscreen with a fixed locale, and the
# programs share what they make once in the build folder (tests/support/MadeOnce.h).
# GROUP g: the files join the program of the folder's group g (kormid_test_group), which links the
# group's libraries, and each entry runs only its own files' tests (KORMID_TEST_FILES,
# tests/support/TestMain.cpp).
# DEFINITIONS and DEPENDS are the program's compile definitions and the targets it needs built;
# PCH_FROM a target whose precompiled headers it takes instead of the tests' own.
# SHARDS splits a long program's tests into n ctest entries (name/1 .. name/n) that run side by
# side; they start before the short programs, so none of them is left running alone at the end.
# LONG starts a program of ten seconds or more early in the same way, whole.
# SHOTS: the program makes pictures of windows (tests/support/WindowShots.h). Its tests named
# Screenshot* only make pictures: the regular entries leave them out, and one more entry,
# name/screenshots with the label "screenshots", runs the whole program, so that the pictures
# its other tests take on the way are made too. Pictures are written only where KORMID_SHOT_DIR
# points: `KORMID_SHOT_DIR=/tmp/shots ctest -L screenshots`.
# SHOTS_ONLY: the files hold only Screenshot* tests, so there is no regular entry (it would run
# nothing), only name/screenshots.
# PLAIN_HEAP: the C library's heap as a program starts with it, without the tests' thresholds
# below: for a test of what a program sets itself.
function(kormid_add_test name)
  cmake_parse_arguments(T "LONG;SHOTS;SHOTS_ONLY;PLAIN_HEAP" "TIMEOUT;SHARDS;GROUP;PCH_FROM" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS"
                        ${ARGN})
  set(program ${name})
  set(files_environment "")
  if(T_GROUP)
    set(program ${T_GROUP})
    get_property(groups GLOBAL PROPERTY KORMID_TEST_GROUPS)
    if(NOT T_GROUP IN_LIST groups OR TARGET ${T_GROUP})
      message(FATAL_ERROR "${name}: no group ${T_GROUP} is declared in this folder (kormid_test_group)")
    endif()
    if(T_LIBS OR T_PCH_FROM)
      message(FATAL_ERROR "${name}: the group ${T_GROUP} links its own libraries and headers")
    endif()
    set(names "")
    foreach(source ${T_SOURCES})
      get_filename_component(path ${source} ABSOLUTE)
      set_property(GLOBAL APPEND PROPERTY KORMID_TEST_GROUP_${T_GROUP}_SOURCES ${path})
      if(source MATCHES "\\.cpp$")
        get_filename_component(file ${source} NAME)
        list(APPEND names ${file})
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KORMID_TEST_GROUP_${T_GROUP}_DEFINITIONS ${T_DEFINITIONS})
    set_property(GLOBAL APPEND PROPERTY KORMID_TEST_GROUP_${T_GROUP}_DEPENDS ${T_DEPENDS})
    list(JOIN names "," names)
    set(files_environment ";KORMID_TEST_FILES=${names}")
  else()
    kormid_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} DEFINITIONS ${T_DEFINITIONS}
                        DEPENDS ${T_DEPENDS} PCH_FROM ${T_PCH_FROM})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # A sanitized build runs several times slower: its tests get as much longer (ctest's --timeout
  # does not reach a test that names its own).
  if(KORMID_ASAN OR KORMID_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 6")
  endif()
  # The heap in huge pages where the kernel offers them on request: the tests that move tens of
  # megabytes (answers, uploads, demo databases) spent more time on page faults than on the work,
  # and all tests took a sixth less processor time; their peaks grew by a few megabytes at most.
  # Fixed thresholds keep what a thread freed for its next call, blocks below 32 MB included: left
  # to glibc, the worker threads gave their arenas' tops and their large blocks back after each
  # call, and each give-back has every core the process runs on flush its TLB (the tests took 7 %
  # less processor time). The server program sets its own (tuneAllocator), and so do the server's
  # tests (tests/appserver/ServerFixture.cpp).
  set(allocator "glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432")
  if(T_PLAIN_HEAP)
    set(allocator "")
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LANG=cs_CZ.UTF-8;LC_ALL=cs_CZ.UTF-8;KORMID_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORMID_APPSERVER=$<TARGET_FILE:kormid-appserver>;KORMID_MADE_ONCE=${PROJECT_BINARY_DIR}/made-once;GLIBC_TUNABLES=${allocator}${files_environment}")
  set(regular "")
  if(T_SHOTS OR T_SHOTS_ONLY)
    set(regular "--gtest_filter=-*.Screenshot*")
    set(whole_timeout ${T_TIMEOUT})
    if(T_SHARDS)
      math(EXPR whole_timeout "${T_TIMEOUT} * ${T_SHARDS}")
    endif()
    add_test(NAME ${name}/screenshots COMMAND ${program})
    set_tests_properties(${name}/screenshots PROPERTIES
      TIMEOUT ${whole_timeout} LABELS "screenshots" ENVIRONMENT "${environment}")
    if(T_SHOTS_ONLY)
      return()
    endif()
  endif()
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${program} ${regular})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ENVIRONMENT "${environment}")
    if(T_LONG)
      set_tests_properties(${name} PROPERTIES COST 600)
    endif()
    return()
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${name}/${shard} COMMAND ${program} ${regular})
    set_tests_properties(${name}/${shard} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}"
      COST 1000
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# kormid_test_group(g LIBS ... [PCH_FROM t]) declares a test program that the folder's programs of
# GROUP g join (kormid_add_test). One program instead of a dozen spares the build a link each and
# compiles their files in batches; its files' file-local names must differ
# (tools/check-unity-names.sh).
# It is made at the end of the folder, so that its precompiled headers and Qt's test definitions
# are the folder's own.
function(kormid_test_group group)
  cmake_parse_arguments(G "" "PCH_FROM" "LIBS" ${ARGN})
  get_property(groups GLOBAL PROPERTY KORMID_TEST_GROUPS)
  if(group IN_LIST groups)
    message(FATAL_ERROR "the test group ${group} is declared twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY KORMID_TEST_GROUPS ${group})
  set_property(GLOBAL PROPERTY KORMID_TEST_GROUP_${group}_LIBS ${G_LIBS})
  set_property(GLOBAL PROPERTY KORMID_TEST_GROUP_${group}_PCH_FROM ${G_PCH_FROM})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kormid_add_test_group ${group})")
endfunction()

function(kormid_add_test_group group)
  foreach(what SOURCES LIBS DEFINITIONS DEPENDS PCH_FROM)
    get_property(${what} GLOBAL PROPERTY KORMID_TEST_GROUP_${group}_${what})
    list(REMOVE_DUPLICATES ${what})
  endforeach()
  kormid_test_program(${group} SOURCES ${SOURCES} LIBS ${LIBS} DEFINITIONS ${DEFINITIONS} DEPENDS ${DEPENDS}
                      PCH_FROM ${PCH_FROM})
endfunction()

# kormid_add_fuzzer(name SOURCES f.cpp LIBS kormid_core_fuzz [SECONDS n] [MAX_LEN bytes] [DEEP_SEED])
# A libFuzzer target, built when clang is present and run for a bounded time as a test. Inputs may
# reach MAX_LEN (256 KiB by default), so hostile sizes are tried; DEEP_SEED adds an answer nested
# 100,000 levels to the corpus. The targets share one program, kormid_fuzz (tests/fuzz/FuzzTarget.h:
# each file names its entry with KORMID_FUZZ_TARGET(name), and the test picks it by that name);
# kormid_add_fuzz_program makes it once every folder has named its targets.
function(kormid_add_fuzzer name)
  cmake_parse_arguments(F "DEEP_SEED" "SECONDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT KORMID_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 5)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 262144)
  endif()
  foreach(source ${F_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY KORMID_FUZZ_SOURCES ${path})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KORMID_FUZZ_LIBS ${F_LIBS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  if(F_DEEP_SEED)
    string(REPEAT "[" 100000 open)
    string(REPEAT "]" 100000 close)
    file(WRITE ${corpus}/seed-deep-nesting.json "{\"result\":[${open}1${close}]}")
  endif()
  add_test(NAME ${name}
           COMMAND kormid_fuzz -max_total_time=${F_SECONDS} -max_len=${F_MAX_LEN} -rss_limit_mb=2048
                   -print_final_stats=0 ${corpus})
  # Each keeps a core busy for its whole time: started early, it does not end the run alone.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 120 LABELS fuzz COST 500
    ENVIRONMENT "KORMID_FUZZ_TARGET=${name};QT_QPA_PLATFORM=offscreen;LANG=cs_CZ.UTF-8;LC_ALL=cs_CZ.UTF-8;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# The program of every fuzz target named so far. Its files compile as one unit: instrumented one
# by one, the headers and templates they share took most of the fuzz build's time outside the twins.
function(kormid_add_fuzz_program)
  get_property(sources GLOBAL PROPERTY KORMID_FUZZ_SOURCES)
  if(NOT KORMID_FUZZ OR NOT sources)
    return()
  endif()
  get_property(libs GLOBAL PROPERTY KORMID_FUZZ_LIBS)
  list(REMOVE_DUPLICATES libs)
  add_executable(kormid_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzMain.cpp ${sources})
  kormid_target_defaults(kormid_fuzz)
  kormid_moc_only_if_needed(kormid_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzMain.cpp ${sources})
  target_include_directories(kormid_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # -O1 like the twins of the libraries it links (see src/CMakeLists.txt).
  target_compile_options(kormid_fuzz PRIVATE -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(kormid_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(kormid_fuzz PRIVATE ${libs})
  set_target_properties(kormid_fuzz PROPERTIES UNITY_BUILD ${KORMID_UNITY} UNITY_BUILD_BATCH_SIZE 0)
endfunction()

# kormid_add_bench(name SOURCES b.cpp LIBS kormid_core)
# Benchmarks are built by the target "benchmarks", not by default: a first ./test.sh does not wait
# for them (CI builds them after the tests).
function(kormid_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  kormid_benchmark_target(${name})
  kormid_target_defaults(${name})
  kormid_moc_only_if_needed(${name} ${B_SOURCES})
  kormid_shared_headers(${name} bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

function(kormid_benchmark_target target)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${target})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so a new folder needs no edit here; those
# named after FIRST come first, in that order.
function(kormid_add_subfolders)
  cmake_parse_arguments(S "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  if(S_FIRST)
    list(REMOVE_ITEM children ${S_FIRST})
  endif()
  foreach(child ${S_FIRST} ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
