# Helpers shared by the per-subsystem library files in cmake/libs/.

# zm_library(NAME SOURCES... [DEPS libs...])
function(zm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zm_flags ${ARG_DEPS})
endfunction()

# zm_tests(NAME SOURCES... DEPS libs...): one GoogleTest program per library,
# every case listed by ctest.
function(zm_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zm_flags ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZM_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# zm_benchmark(NAME SOURCES... DEPS libs...): built, not run by ctest.
function(zm_benchmark name)
  if(NOT ZM_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zm_flags ${ARG_DEPS} benchmark::benchmark)
endfunction()
