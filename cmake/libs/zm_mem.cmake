# Memory: the allocators and heaps and the intrusive lists every layer uses
# (engine/Mem), just above the platform; everything from the 3-D engine up
# allocates through it.
file(GLOB ZM_MEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Mem/*.cpp)
zm_library(zm_mem ${ZM_MEM_SOURCES})
target_link_libraries(zm_mem PUBLIC zm_platform)

file(GLOB ZM_MEM_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Mem/*.cpp)
zm_test_program(zm_mem_tests zm_mem ${ZM_MEM_TESTS})
