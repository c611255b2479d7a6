# Object system and scripts: engine/System, engine/Token.
file(GLOB ZM_KEL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/System/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/Token/*.cpp)
zm_library(zm_kel ${ZM_KEL_SOURCES})
# Scripts are read through the pack layer's files and written through the
# disc and memory streams of the 3-D engine's file layer.
target_link_libraries(zm_kel PUBLIC zm_nimain zm_mem zm_platform)

file(GLOB ZM_KEL_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/engine/System/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine/Token/*.cpp)
zm_test_program(zm_kel_tests zm_kel ${ZM_KEL_TESTS})

file(GLOB ZM_KEL_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/engine/*.cpp)
zm_bench_program(zm_kel_bench zm_kel ${ZM_KEL_BENCH})
