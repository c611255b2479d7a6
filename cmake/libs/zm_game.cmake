# Game framework: world objects, the game world, level of detail, the game
# context, the game camera and the timer condition (engine/Game), and the
# plugin base (engine/Plugin).
file(GLOB ZM_GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Game/*.cpp
     ${CMAKE_SOURCE_DIR}/engine/Plugin/*.cpp)
zm_library(zm_game ${ZM_GAME_SOURCES})
target_link_libraries(zm_game PUBLIC zm_resmanager zm_controller zm_renderer zm_kel)

file(GLOB ZM_GAME_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Game/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/engine/Plugin/*.cpp)
zm_test_program(zm_game_tests zm_game ${ZM_GAME_TESTS})

# The scripted scenes run the program itself, headless, and read its dumped
# frames; the developer plugins' scenes compare them with golden pictures
# and draw the tiny font with the data generators.
if(TARGET zm_game_tests)
  target_sources(zm_game_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp
                 ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXGolden.cpp ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXReference.cpp)
  target_link_libraries(zm_game_tests PRIVATE zm_datagen)
  zm_test_runs(zm_game_tests zarmindale)
  target_compile_definitions(zm_game_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\""
                             "ZM_TEST_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
                             ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
                             ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/engine/Plugin/goldens")
endif()
