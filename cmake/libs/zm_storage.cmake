# Input, resources, sound and storage services: engine/Storage (the
# storage devices over the memory card).
file(GLOB ZM_STORAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Storage/*.cpp)
zm_library(zm_storage ${ZM_STORAGE_SOURCES})
target_link_libraries(zm_storage PUBLIC zm_kel zm_nimain zm_platform)

file(GLOB ZM_STORAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Storage/*.cpp)
zm_test_program(zm_storage_tests zm_storage ${ZM_STORAGE_TESTS})
