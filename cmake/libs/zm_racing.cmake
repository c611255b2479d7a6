# The racing game, one library for game/: the track and its objects, cars
# and the computer driver (TrackManager, TrackObject, cars, CarAI), game state,
# the start-up and the race (core, Race), lights and scene effects (Lights,
# SceneEffects), cameras and the debug console (Camera), the front end
# (FrontEnd, VellHUD, LoadSave) and the track editor (TrackEdit). Its parts
# call each other directly; the engine below reaches it only through the
# hooks its registration fills.
file(GLOB ZM_RACING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*/*.cpp)

# The start-up's built-in images and font files, drawn at build time from
# the specs in data/startup.
add_executable(ZMStartUpDataGen ${CMAKE_SOURCE_DIR}/tools/gen/ZMStartUpDataGen.cpp)
target_link_libraries(ZMStartUpDataGen PRIVATE zm_datagen)
file(GLOB ZM_STARTUP_SPECS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/startup/*)
set(ZM_STARTUP_DATA ${CMAKE_BINARY_DIR}/generated/game/core/ZMStartUpData.cpp)
add_custom_command(OUTPUT ${ZM_STARTUP_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/game/core
  COMMAND ZMStartUpDataGen ${CMAKE_SOURCE_DIR}/data/startup ${ZM_STARTUP_DATA}
  DEPENDS ZMStartUpDataGen ${ZM_STARTUP_SPECS}
  COMMENT "Making the start-up's built-in images and fonts")

zm_library(zm_racing ${ZM_RACING_SOURCES} ${ZM_STARTUP_DATA})
target_link_libraries(zm_racing PUBLIC zm_sound zm_gui zm_game zm_resmanager zm_storage zm_controller zm_renderer
                      zm_nianimation zm_nimain zm_kel)

# Its tests are one program per area, so that CI runs them side by side.
# The racing model: the track, track objects, cars and the computer driver,
# and the track editor's edit plugin.
file(GLOB ZM_RACING_MODEL_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/game/TrackManager/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/TrackObject/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/cars/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/CarAI/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/TrackEdit/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/TrackEditorGUI/*.cpp)
zm_test_program(zm_racing_model_tests zm_racing ${ZM_RACING_MODEL_TESTS})

file(GLOB ZM_RACING_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/game/*.cpp)
zm_bench_program(zm_racing_bench zm_racing ${ZM_RACING_BENCH})

# The sample disc's own race, started as the program starts it (every
# subsystem registered): a program of its own, since the race fixture's
# benchmarks register fewer. It reads the build's disc.
zm_bench_program(zm_racing_sample_race_bench zm_racing ${CMAKE_SOURCE_DIR}/tests/bench/app/ZMSampleRaceBench.cpp)
if(TARGET zm_racing_sample_race_bench)
  target_compile_definitions(zm_racing_sample_race_bench PRIVATE "ZM_SAMPLE_DISC=\"${CMAKE_BINARY_DIR}/disc\"")
  zm_test_runs(zm_racing_sample_race_bench zm_disc)
endif()

# The player controller and a pad-driven race: a program of their own,
# since the controller reads the game status and the race context, so they
# register the race flow, which the racing model's tests leave out.
file(GLOB ZM_RACING_PLAYER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/cars/player/*.cpp)
zm_test_program(zm_racing_player_tests zm_racing ${ZM_RACING_PLAYER_TESTS})

# Game state, the race context and the race flow.
file(GLOB ZM_RACING_RACEFLOW_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/core/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/Race/*.cpp)
zm_test_program(zm_racing_raceflow_tests zm_racing ${ZM_RACING_RACEFLOW_TESTS})

# The race trace runs the program itself, headless.
if(TARGET zm_racing_raceflow_tests)
  target_sources(zm_racing_raceflow_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  zm_test_runs(zm_racing_raceflow_tests zarmindale)
  target_compile_definitions(zm_racing_raceflow_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\"")
endif()

# The start-up and the reset button: a program of their own, since they
# register the start-up context, which the object system makes at start-up.
file(GLOB ZM_RACING_STARTUP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/core/startup/*.cpp)
zm_test_program(zm_racing_startup_tests zm_racing ${ZM_RACING_STARTUP_TESTS})

# The race build and the car effects: a program of their own, since they
# build races from data with the real cars, cameras and effects, where the
# race-flow tests register doubles under the car's class name.
file(GLOB ZM_RACING_RACEBUILD_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Race/build/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/CarEffects/*.cpp)
zm_test_program(zm_racing_racebuild_tests zm_racing ${ZM_RACING_RACEBUILD_TESTS})

# Lights, visibility spaces and room fog.
file(GLOB ZM_RACING_EFFECTS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Lights/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/SceneEffects/*.cpp)
zm_test_program(zm_racing_effects_tests zm_racing ${ZM_RACING_EFFECTS_TESTS})

# The room pictures run the program itself, headless, against the goldens.
if(TARGET zm_racing_effects_tests)
  target_sources(zm_racing_effects_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  zm_test_runs(zm_racing_effects_tests zarmindale)
  target_compile_definitions(zm_racing_effects_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\""
    ZM_EFFECTS_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/game/SceneEffects/goldens")
endif()

# Cameras and the debug console.
file(GLOB ZM_RACING_CAMERA_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Camera/*.cpp)
zm_test_program(zm_racing_camera_tests zm_racing ${ZM_RACING_CAMERA_TESTS})

# The front end: page handler, fader, message box; the game's sounds; the
# race's GUI root and the name entry; the race's pause and pad actions and
# the race modes, which report to the results page and the race GUI.
file(GLOB ZM_RACING_FRONTEND_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/FrontEnd/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/game/VellHUD/*.cpp ${CMAKE_SOURCE_DIR}/tests/game/LoadSave/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/game/Sound/*.cpp ${CMAKE_SOURCE_DIR}/tests/game/HUD/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/game/Race/inrace/*.cpp ${CMAKE_SOURCE_DIR}/tests/game/core/modes/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/game/SceneEffects/checker/*.cpp)
zm_test_program(zm_racing_frontend_tests zm_racing ${ZM_RACING_FRONTEND_TESTS})

# The message box's picture test compares frames with golden pictures.
if(TARGET zm_racing_frontend_tests)
  target_sources(zm_racing_frontend_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXGolden.cpp
                 ${CMAKE_SOURCE_DIR}/tests/platform/gx/GXReference.cpp)
  target_compile_definitions(zm_racing_frontend_tests PRIVATE ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
                             ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/game/LoadSave/goldens")
endif()
