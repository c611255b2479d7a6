# Race flow, game rules and game state: script data, the race definition,
# the game status, the game database, the special-race base, the start-up
# and the reset button (game/core, game/Race).
file(GLOB ZM_RACEFLOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/core/*.cpp ${CMAKE_SOURCE_DIR}/game/Race/*.cpp)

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

zm_library(zm_raceflow ${ZM_RACEFLOW_SOURCES} ${ZM_STARTUP_DATA})
target_link_libraries(zm_raceflow PUBLIC zm_racing zm_game zm_resmanager zm_storage zm_controller zm_kel)

file(GLOB ZM_RACEFLOW_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/core/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/Race/*.cpp)
zm_test_program(zm_raceflow_tests zm_raceflow ${ZM_RACEFLOW_TESTS})

# The race trace runs the program itself, headless.
if(TARGET zm_raceflow_tests)
  target_sources(zm_raceflow_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  add_dependencies(zm_raceflow_tests zarmindale)
  target_compile_definitions(zm_raceflow_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\"")
endif()

# The start-up and the reset button: a program of their own, since they
# register the start-up context, which the object system makes at start-up.
file(GLOB ZM_STARTUP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/core/startup/*.cpp)
zm_test_program(zm_startup_tests zm_raceflow ${ZM_STARTUP_TESTS})

# The race build: a program of its own, since it builds races from data with
# the real cars, cameras and effects, where the race-flow tests register
# doubles under the car's class name.
file(GLOB ZM_RACEBUILD_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Race/build/*.cpp)
zm_test_program(zm_racebuild_tests zm_raceflow ${ZM_RACEBUILD_TESTS})
if(TARGET zm_racebuild_tests)
  target_link_libraries(zm_racebuild_tests PRIVATE zm_camera zm_effects)
endif()
