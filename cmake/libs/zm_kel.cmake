# Object system, scripts and memory: engine/System, engine/Token, engine/Mem.
file(GLOB ZM_KEL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/System/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/Token/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/Mem/*.cpp)
zm_library(zm_kel ${ZM_KEL_SOURCES})
# Scripts are read through the pack layer's files and written through the
# disc and memory streams (zm_niobject, which links zm_kel in turn).
target_link_libraries(zm_kel PUBLIC zm_platform zm_niobject)

file(GLOB ZM_KEL_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/engine/System/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine/Token/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/engine/Mem/*.cpp)
zm_test_program(zm_kel_tests zm_kel ${ZM_KEL_TESTS})

file(GLOB ZM_KEL_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/engine/*.cpp)
zm_bench_program(zm_kel_bench zm_kel ${ZM_KEL_BENCH})
