# Front end and the pages every screen shares: the page handler
# (game/FrontEnd), the screen fader (game/VellHUD) and the shared message box
# (game/LoadSave).
file(GLOB ZM_FRONTEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/FrontEnd/*.cpp
     ${CMAKE_SOURCE_DIR}/game/VellHUD/*.cpp ${CMAKE_SOURCE_DIR}/game/LoadSave/*.cpp)
zm_library(zm_frontend ${ZM_FRONTEND_SOURCES})
target_link_libraries(zm_frontend PUBLIC zm_gui zm_raceflow zm_game zm_sound zm_kel)

file(GLOB ZM_FRONTEND_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/FrontEnd/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/game/VellHUD/*.cpp ${CMAKE_SOURCE_DIR}/tests/game/LoadSave/*.cpp)
zm_test_program(zm_frontend_tests zm_frontend ${ZM_FRONTEND_TESTS})

# The message box's picture test compares frames with golden pictures.
if(TARGET zm_frontend_tests)
  target_sources(zm_frontend_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXGolden.cpp
                 ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXReference.cpp)
  target_compile_definitions(zm_frontend_tests PRIVATE ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
                             ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/game/LoadSave/goldens")
endif()
