# tools/gen: the generators of the project's own data (images, fonts, card
# files), shared by zmtool gen and the start-up's built-in data.
file(GLOB ZM_DATAGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen/ZMGen*.cpp)
zm_library(zm_datagen ${ZM_DATAGEN_SOURCES})

file(GLOB ZM_DATAGEN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tools/gen/ZMGen*.cpp)
zm_test_program(zm_datagen_tests zm_datagen ${ZM_DATAGEN_TESTS})
if(TARGET zm_datagen_tests)
  target_link_libraries(zm_datagen_tests PRIVATE zm_platform)
  target_compile_definitions(zm_datagen_tests PRIVATE "ZM_TEST_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()
