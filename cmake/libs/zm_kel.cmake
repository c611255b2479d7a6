# Object system, scripts and memory: engine/System, engine/Token, engine/Mem.
file(GLOB ZM_KEL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/System/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/Token/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/Mem/*.cpp)
if(ZM_KEL_SOURCES)
  add_library(zm_kel STATIC ${ZM_KEL_SOURCES})
  target_link_libraries(zm_kel PUBLIC zm_flags zm_platform)
  # Scripts are read through the pack layer's files and written through the
  # disc and memory streams (zm_niobject, which links zm_kel in turn).
  target_link_libraries(zm_kel PUBLIC $<TARGET_NAME_IF_EXISTS:zm_niobject>)

  file(GLOB ZM_KEL_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/engine/System/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/engine/Token/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/engine/Mem/*.cpp)
  if(ZM_KEL_TEST_SOURCES)
    add_executable(zm_kel_tests ${ZM_KEL_TEST_SOURCES})
    target_link_libraries(zm_kel_tests PRIVATE zm_kel GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(zm_kel_tests DISCOVERY_TIMEOUT 60)
  endif()

  file(GLOB ZM_KEL_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/engine/*.cpp)
  if(ZM_KEL_BENCH_SOURCES AND ZM_BENCHMARKS)
    add_executable(zm_kel_bench ${ZM_KEL_BENCH_SOURCES})
    target_link_libraries(zm_kel_bench PRIVATE zm_kel benchmark::benchmark)
  endif()
endif()
