# Input: pad devices, the pad manager, pad mappers, mapping groups and the
# pad event dispatcher (engine/Controller).
file(GLOB ZM_CONTROLLER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Controller/*.cpp)
zm_library(zm_controller ${ZM_CONTROLLER_SOURCES})
target_link_libraries(zm_controller PUBLIC zm_kel zm_platform)

file(GLOB ZM_CONTROLLER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Controller/*.cpp)
zm_test_program(zm_controller_tests zm_controller ${ZM_CONTROLLER_TESTS})
