# Resources: the resource manager and arenas, fonts, NIF scenes, textures and
# texture dictionaries (engine/ResManager).
file(GLOB ZM_RESMANAGER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/ResManager/*.cpp)
zm_library(zm_resmanager ${ZM_RESMANAGER_SOURCES})
target_link_libraries(zm_resmanager PUBLIC zm_kel zm_renderer zm_nimain)

file(GLOB ZM_RESMANAGER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/ResManager/*.cpp)
zm_test_program(zm_resmanager_tests zm_resmanager ${ZM_RESMANAGER_TESTS})
