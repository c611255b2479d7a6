# The host platform layer: one folder per console SDK area. Only
# platform/host (a library of its own) touches SDL2.
file(GLOB ZM_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/os/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/dvd/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/vi/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/gx/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/tex/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/mtx/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/pad/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/card/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/audio/*.cpp)
add_library(zm_platform STATIC ${ZM_PLATFORM_SOURCES})
target_link_libraries(zm_platform PUBLIC zm_flags Threads::Threads PNG::PNG)

file(GLOB ZM_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform/*/*.cpp)
if(ZM_PLATFORM_TEST_SOURCES)
  add_executable(zm_platform_tests ${ZM_PLATFORM_TEST_SOURCES})
  target_link_libraries(zm_platform_tests PRIVATE zm_platform GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(zm_platform_tests DISCOVERY_TIMEOUT 60)
endif()

# Rasteriser benchmark (the graphics processor drawing a game-like frame).
file(GLOB ZM_PLATFORM_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/platform/*.cpp)
if(ZM_PLATFORM_BENCH_SOURCES AND ZM_BENCHMARKS)
  add_executable(zm_platform_bench ${ZM_PLATFORM_BENCH_SOURCES})
  target_link_libraries(zm_platform_bench PRIVATE zm_platform benchmark::benchmark)
endif()
