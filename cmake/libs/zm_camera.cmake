# Cameras: the game's camera classes and the debug console (game/Camera).
file(GLOB ZM_CAMERA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/Camera/*.cpp)
zm_library(zm_camera ${ZM_CAMERA_SOURCES})
target_link_libraries(zm_camera PUBLIC zm_racing zm_raceflow zm_game zm_renderer zm_nigeometry zm_niscene zm_controller zm_kel)

file(GLOB ZM_CAMERA_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Camera/*.cpp)
zm_test_program(zm_camera_tests zm_camera ${ZM_CAMERA_TESTS})
