# Scene effects: the light objects, visibility spaces and room fog
# (game/Lights, game/SceneEffects).
file(GLOB ZM_EFFECTS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/Lights/*.cpp
  ${CMAKE_SOURCE_DIR}/game/SceneEffects/*.cpp)
zm_library(zm_effects ${ZM_EFFECTS_SOURCES})
target_link_libraries(zm_effects PUBLIC zm_raceflow zm_racing zm_game zm_resmanager zm_nigeometry zm_niscene zm_kel)

file(GLOB ZM_EFFECTS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/game/Lights/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/SceneEffects/*.cpp)
zm_test_program(zm_effects_tests zm_effects ${ZM_EFFECTS_TESTS})

# The start lights' tests run on the point light.
if(TARGET zm_raceflow_tests)
  target_link_libraries(zm_raceflow_tests PRIVATE zm_effects)
endif()

# The room pictures run the program itself, headless, against the goldens.
if(TARGET zm_effects_tests)
  target_sources(zm_effects_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  add_dependencies(zm_effects_tests zarmindale)
  target_compile_definitions(zm_effects_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\""
    ZM_EFFECTS_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/game/SceneEffects/goldens")
endif()
