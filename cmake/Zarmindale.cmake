# Helpers shared by the per-subsystem library files in cmake/libs/. Source
# paths are absolute or relative to the repository root.

function(zm_sources out)
  set(paths)
  foreach(path IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${path})
      set(path ${CMAKE_SOURCE_DIR}/${path})
    endif()
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# zm_library(NAME SOURCES...): a subsystem's static library.
function(zm_library name)
  zm_sources(sources ${ARGN})
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC zm_flags)
  zm_library_pch(${name})
  zm_library_unity(${name})
  set_property(GLOBAL APPEND PROPERTY ZM_LIBRARIES ${name})
endfunction()

# The standard headers that nearly every library unit includes through the
# engine's headers (the platform's threads and clock pull in the thread,
# mutex and stream headers): parsed once per library instead of once per
# unit, about two fifths of a unit's compile time. Each library makes its own
# header, because their flags differ (definitions that the libraries publish
# to the ones above them). -DZM_LIBRARY_PCH=OFF compiles every unit from its
# own includes only (to check that a unit includes what it uses).
option(ZM_LIBRARY_PCH "Compile the libraries with a precompiled header of the standard headers" ON)

function(zm_library_pch name)
  if(ZM_LIBRARY_PCH)
    target_precompile_headers(${name} PRIVATE
      <algorithm> <atomic> <cmath> <condition_variable> <cstring> <functional> <map> <memory> <mutex> <string>
      <thread> <vector>)
  endif()
endfunction()

# A library's units repeat the same parse too (the engine headers each one
# includes, on top of the standard headers in the precompiled header):
# compiled ZM_UNITY_LIBRARY_BATCH neighbouring units at a time, the
# libraries cost about half the compiler time. A unit's file-local names
# (anonymous namespace, static, macros) must therefore differ from those of
# every other unit of its library, not only its present neighbours (a unit
# added or removed moves every batch after it): name file-local helpers and
# tables after their unit (s_guiTextMethods, kPageCarList) and #undef a
# unit's macros at its end. A using-directive at file scope reaches the
# units after it too (game/cars' ZMCarDetail): no file-local name may share
# a name with what it brings in. A unit with flags of its own (the
# graphics processor's hot units) is compiled alone.
# -DZM_UNITY_LIBRARIES=OFF builds the libraries unit by unit (for a
# developer editing one unit, or to check that a unit includes what it uses).
option(ZM_UNITY_LIBRARIES "Compile the libraries as unity builds" ON)
set(ZM_UNITY_LIBRARY_BATCH 16 CACHE STRING "Library units per unity unit")

# cmake/UnityAlone.txt lists the units compiled alone.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/UnityAlone.txt ZM_UNITY_ALONE REGEX "^[^#]")
list(TRANSFORM ZM_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/UnityAlone.txt)

function(zm_library_unity name)
  if(ZM_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZM_UNITY_LIBRARY_BATCH})
    get_target_property(sources ${name} SOURCES)
    foreach(source IN LISTS sources)
      if(source IN_LIST ZM_UNITY_ALONE)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# zm_check_library_cycles(): stops the configuration when a library links,
# directly or through others, a library that links it back. The libraries
# form layers (docs/ARCHITECTURE.md); a lower one reaches a higher one only
# through the hooks the higher one fills at its registration. Called once,
# after every library is declared.
function(zm_check_library_cycles)
  get_property(libraries GLOBAL PROPERTY ZM_LIBRARIES)
  # Each library's direct links among the project's libraries (a link inside
  # a generator expression counts too).
  foreach(library IN LISTS libraries)
    get_target_property(links ${library} LINK_LIBRARIES)
    set(edges_${library})
    foreach(link IN LISTS links)
      string(REGEX MATCHALL "zm_[A-Za-z0-9_]+" names "${link}")
      foreach(linked IN LISTS names)
        if(linked IN_LIST libraries AND NOT linked IN_LIST edges_${library})
          list(APPEND edges_${library} ${linked})
        endif()
      endforeach()
    endforeach()
  endforeach()
  # A walk from each library along the links; reaching the library again is
  # a cycle, reported with its path.
  foreach(start IN LISTS libraries)
    set(queue ${edges_${start}})
    set(seen ${queue})
    foreach(next IN LISTS queue)
      set(from_${next} ${start})
    endforeach()
    while(queue)
      list(POP_FRONT queue current)
      if(current STREQUAL start)
        set(path ${start})
        set(step ${from_${start}})
        while(NOT step STREQUAL start)
          list(PREPEND path ${step})
          set(step ${from_${step}})
        endwhile()
        list(PREPEND path ${start})
        list(JOIN path " -> " text)
        message(FATAL_ERROR "Library cycle: ${text}. A lower library reaches a higher one through hooks, "
                            "never by linking it (docs/ARCHITECTURE.md).")
      endif()
      foreach(next IN LISTS edges_${current})
        if(NOT next IN_LIST seen)
          list(APPEND seen ${next})
          list(APPEND queue ${next})
          set(from_${next} ${current})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# zm_test_program(NAME LIBRARY SOURCES...): the library's GoogleTest program
# (none without GoogleTest), run by ctest as one entry (zm_add_gtest below).
function(zm_test_program name library)
  zm_sources(sources ${ARGN})
  if(NOT sources OR NOT GTest_FOUND)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gmock GTest::gtest_main)
  zm_test_flags(${name})
  # GoogleTest's headers cost most of a test unit's parse: parsed once for
  # all test programs instead of once per unit (every test program compiles
  # with the same flags, so one precompiled header serves them all).
  zm_test_pch()
  target_precompile_headers(${name} REUSE_FROM zm_test_pch)
  zm_test_unity(${name})
  zm_add_gtest(${name})
endfunction()

# Test units are most of what a build compiles, and each one repeats the same
# set-up (GoogleTest's macros, the engine headers it tests): compiled a batch
# at a time as one unit, a test program costs well under half the compiler
# time, which keeps CI in its budget on a two-core machine. A batch is
# ZM_UNITY_BATCH neighbouring files of the program's source list, so a new
# test file's file-local names (anonymous namespace, static, macros) must not
# clash with those of the files around it: name helpers after what the file
# tests. Libraries are built file by file. -DZM_UNITY_TESTS=OFF builds the
# test programs file by file too (for a developer editing one test file).
option(ZM_UNITY_TESTS "Compile test programs as unity builds" ON)
set(ZM_UNITY_BATCH 8 CACHE STRING "Test files per unity unit")

function(zm_test_unity name)
  if(ZM_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZM_UNITY_BATCH})
  endif()
endfunction()

# g++ 12 reports its own std::string code (inlined from the precompiled
# header) as out of bounds when a test builds a long string with operator+:
# the library's false positives, off for the test programs only. The mark
# ZM_TEST_CODE leaves the undefined-behaviour checks out of the test units
# under the sanitizers (see CMakeLists.txt).
#
# In the optimised build the test units themselves compile at
# ZM_TEST_OPTIMIZE (the flag comes after the build type's -O2 and wins): a
# test spends its time in the libraries and programs it runs, which keep
# the build's optimisation, while an optimised test unit costs about twice
# as much to compile (GoogleTest's macros, the fixtures' inline code), the
# larger part of a build.
set(ZM_TEST_OPTIMIZE -Og CACHE STRING "Optimisation flag of the test programs' own units in the optimised build")
function(zm_test_flags name)
  set_target_properties(${name} PROPERTIES ZM_TEST_CODE ON)
  target_compile_options(${name} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict>"
    "$<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:${ZM_TEST_OPTIMIZE}>")
endfunction()

# The test programs' shared precompiled header, made once by the first test
# program that asks for it.
function(zm_test_pch)
  if(TARGET zm_test_pch)
    return()
  endif()
  # Written only when its text changes, so that configuring again does not
  # make the header and every test unit again.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zm_test_pch.cpp
    CONTENT "// The test programs' precompiled header is built from this unit.\n")
  add_library(zm_test_pch OBJECT ${CMAKE_BINARY_DIR}/zm_test_pch.cpp)
  target_link_libraries(zm_test_pch PRIVATE zm_flags GTest::gtest GTest::gmock)
  zm_test_flags(zm_test_pch)
  target_precompile_headers(zm_test_pch PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstring>)
endfunction()

# How ctest runs a test program: by default as one entry, every case of the
# program in one process. Starting and stopping a process under the
# sanitizers costs a few tenths of a second, more than most cases take. Every
# case still runs, and a failing entry's output (ctest --output-on-failure)
# names its cases: "[  FAILED  ] Suite.Case" for a failed check, the last
# "[ RUN      ] Suite.Case" before a sanitizer's report. ZM_CTEST_PER_CASE=ON
# lists each case as an entry of its own, one process each.
option(ZM_CTEST_PER_CASE "One ctest entry (and process) per test case" OFF)

# A program whose cases take minutes in all (ZM_TEST_SHARDS_<name> set
# before zm_test_program) runs as that many entries, each a share of its
# cases (GoogleTest's own sharding), so two cores can share it instead of
# one running it alone at the end.
function(zm_add_gtest name)
  if(ZM_CTEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  set(shards "${ZM_TEST_SHARDS_${name}}")
  if(shards GREATER 1)
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${name}_${index} COMMAND ${name})
      set_tests_properties(${name}_${index} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# zm_test_runs(TEST TARGETS...): the test program runs these programs (or
# reads what a custom target makes, listed in its ZM_OUTPUTS property);
# building it builds them. With Ninja they are inputs of its link step
# only, so that its units compile while the programs are still being built:
# add_dependencies would hold every unit back until the last program is
# linked, at the very end of the build, when little else is left to keep
# the cores busy. Applied by zm_apply_test_runs, once every target exists.
function(zm_test_runs name)
  if(TARGET ${name})
    foreach(target IN LISTS ARGN)
      set_property(GLOBAL APPEND PROPERTY ZM_TEST_RUNS "${name}:${target}")
    endforeach()
  endif()
endfunction()

function(zm_apply_test_runs)
  get_property(pairs GLOBAL PROPERTY ZM_TEST_RUNS)
  foreach(pair IN LISTS pairs)
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 name)
    list(GET parts 1 target)
    get_target_property(type ${target} TYPE)
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
      add_dependencies(${name} ${target})
    elseif(type STREQUAL "UTILITY")
      get_target_property(files ${target} ZM_OUTPUTS)
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${files})
    else()
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${target}>)
    endif()
  endforeach()
endfunction()

# zm_bench_program(NAME LIBRARY SOURCES...): a Google Benchmark program,
# built but not run by ctest.
function(zm_bench_program name library)
  zm_sources(sources ${ARGN})
  if(NOT sources OR NOT ZM_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} benchmark::benchmark)
endfunction()

# The version both programs print: the project's and the commit the build was
# configured from. A new commit or checkout configures again, so it stays true.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --short HEAD
  OUTPUT_VARIABLE ZM_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
  OUTPUT_VARIABLE ZM_GIT_HEAD_LOG OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ZM_COMMIT)
  set(ZM_COMMIT "unknown commit")
endif()
if(ZM_GIT_HEAD_LOG AND EXISTS ${ZM_GIT_HEAD_LOG})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZM_GIT_HEAD_LOG})
endif()
set(ZM_VERSION_TEXT "${PROJECT_VERSION} (${ZM_COMMIT})")

# zm_version(TARGET): the target's sources see ZM_VERSION_TEXT.
function(zm_version target)
  target_compile_definitions(${target} PRIVATE "ZM_VERSION_TEXT=\"${ZM_VERSION_TEXT}\"")
endfunction()
