# Sound: the sound manager, the producer, listener and music plug-ins, the
# GUI sound, the music and sound-effect resources, the console sound output
# and the music player (engine/Sound).
file(GLOB ZM_SOUND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Sound/*.cpp)
zm_library(zm_sound ${ZM_SOUND_SOURCES})
target_link_libraries(zm_sound PUBLIC zm_gui zm_game zm_resmanager zm_controller zm_soundlib zm_kel)

# The heard scene runs the program itself, headless, and reads its capture.
file(GLOB ZM_SOUND_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Sound/*.cpp)
zm_test_program(zm_sound_tests zm_sound ${ZM_SOUND_TESTS} tools/zmtool_snd.cpp)
if(TARGET zm_sound_tests)
  target_sources(zm_sound_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  zm_test_runs(zm_sound_tests zarmindale)
  target_compile_definitions(zm_sound_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\"")
endif()
