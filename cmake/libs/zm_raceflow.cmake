# Race flow, game rules and game state: script data, the race definition,
# the game status, the game database and the special-race base (game/core,
# game/Race).
file(GLOB ZM_RACEFLOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/core/*.cpp ${CMAKE_SOURCE_DIR}/game/Race/*.cpp)
zm_library(zm_raceflow ${ZM_RACEFLOW_SOURCES})
target_link_libraries(zm_raceflow PUBLIC zm_racing zm_game zm_resmanager zm_controller zm_kel)

file(GLOB ZM_RACEFLOW_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/core/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/Race/*.cpp)
zm_test_program(zm_raceflow_tests zm_raceflow ${ZM_RACEFLOW_TESTS})

# The race trace runs the program itself, headless.
if(TARGET zm_raceflow_tests)
  target_sources(zm_raceflow_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  add_dependencies(zm_raceflow_tests zarmindale)
  target_compile_definitions(zm_raceflow_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\"")
endif()
