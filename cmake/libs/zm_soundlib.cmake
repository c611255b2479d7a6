# The sound library (soundlib/): data images, start-up and output timing,
# the DSP task, audio RAM, the object directories and group activation.
file(GLOB ZM_SOUNDLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/soundlib/*.cpp)
zm_library(zm_soundlib ${ZM_SOUNDLIB_SOURCES})
target_link_libraries(zm_soundlib PUBLIC zm_platform)

# The tests also push projects made by zmtool's generator.
file(GLOB ZM_SOUNDLIB_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/soundlib/*.cpp)
zm_test_program(zm_soundlib_tests zm_soundlib ${ZM_SOUNDLIB_TESTS} tools/zmtool_snd.cpp)

# A whole audio frame with 64 voices (the library and the host mixer).
zm_bench_program(zm_soundlib_bench zm_soundlib tests/bench/soundlib/SynthFrameBench.cpp tools/zmtool_snd.cpp)
