# Game framework: world objects, the game world and level of detail
# (engine/Game).
file(GLOB ZM_GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Game/*.cpp)
zm_library(zm_game ${ZM_GAME_SOURCES})
target_link_libraries(zm_game PUBLIC zm_resmanager zm_controller zm_renderer zm_kel)

file(GLOB ZM_GAME_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Game/*.cpp)
zm_test_program(zm_game_tests zm_game ${ZM_GAME_TESTS})
