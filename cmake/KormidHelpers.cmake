# Shared build settings and one helper per kind of target.

set(KORMID_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(KORMID_WERROR)
  list(APPEND KORMID_WARNINGS -Werror)
endif()

if(KORMID_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer needs clang; without it the fuzz targets are simply not built.
include(CheckCXXSourceCompiles)
set(KORMID_FUZZ OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT KORMID_ASAN)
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

function(kormid_target_defaults target)
  target_compile_options(${target} PRIVATE ${KORMID_WARNINGS})
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                               QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# kormid_add_test(name SOURCES a.cpp b.cpp LIBS kormid_gui [GUI])
# Registers a GoogleTest program with ctest; every test runs offscreen with a fixed locale.
function(kormid_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kormid_target_defaults(${name})
  target_link_libraries(${name} PRIVATE kormid_testsupport ${T_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;KORMID_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORMID_APPSERVER=$<TARGET_FILE:kormid-appserver>")
endfunction()

# kormid_add_fuzzer(name SOURCES f.cpp LIBS kormid_core [SECONDS n] [MAX_LEN bytes] [DEEP_SEED])
# Builds a libFuzzer target when clang is present and runs it for a bounded time as a test.
# Inputs may reach MAX_LEN (256 KiB by default), so hostile sizes are tried; DEEP_SEED adds an
# answer nested 100,000 levels to the corpus.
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
  add_executable(${name} ${F_SOURCES})
  kormid_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  if(F_DEEP_SEED)
    string(REPEAT "[" 100000 open)
    string(REPEAT "]" 100000 close)
    file(WRITE ${corpus}/seed-deep-nesting.json "{\"result\":[${open}1${close}]}")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${F_SECONDS} -max_len=${F_MAX_LEN} -rss_limit_mb=2048
                   -print_final_stats=0 ${corpus})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 120 LABELS fuzz
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# kormid_add_bench(name SOURCES b.cpp LIBS kormid_core)
function(kormid_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  kormid_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so a new folder needs no edit here.
function(kormid_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
