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
