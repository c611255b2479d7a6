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
endfunction()

# zm_test_program(NAME LIBRARY SOURCES...): the library's GoogleTest program,
# every case listed by ctest.
function(zm_test_program name library)
  zm_sources(sources ${ARGN})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers cost most of a test unit's parse: parsed once per
  # program instead of once per unit.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstring>)
  # g++ 12 reports its own std::string code (inlined from the precompiled
  # header) as out of bounds when a test builds a long string with operator+:
  # the library's false positives, off for the test programs only.
  target_compile_options(${name} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict>")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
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
