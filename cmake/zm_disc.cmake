# The sample disc: <build>/disc with DATA.PAK, SCRIPTS.PAK, the card files
# and the loose sound and music files, made by zmtool from data/sample. Part of the default build; it is
# made again only when a source under data/sample, this step or zmtool
# changes.
file(GLOB_RECURSE ZM_DISC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/sample/*)
set(ZM_DISC_DIR ${CMAKE_BINARY_DIR}/disc)
set(ZM_DISC_FILES ${ZM_DISC_DIR}/SCRIPTS.PAK ${ZM_DISC_DIR}/DATA.PAK ${ZM_DISC_DIR}/opening.bnr
  ${ZM_DISC_DIR}/banner.tpl ${ZM_DISC_DIR}/icon.tpl)
foreach(file zarmin.proj zarmin.pool zarmin.sdir zarmin.samp script.txt)
  list(APPEND ZM_DISC_FILES ${ZM_DISC_DIR}/data/sound/${file})
endforeach()
foreach(track title1 title2 race1 fanfare)
  list(APPEND ZM_DISC_FILES ${ZM_DISC_DIR}/data/music/${track}L.dsp ${ZM_DISC_DIR}/data/music/${track}R.dsp)
endforeach()
# ZM_DISC_OTHER_BUILD names another build folder of the same sources whose
# zmtool makes the disc instead of this build's own: CI's sanitizer build
# takes the release build's (the Makefile brings it up to date first), which
# makes the disc in a tenth of the instrumented zmtool's time. The disc is the
# same bytes either way (ZarmindaleSampleDiscTest makes it again with this
# build's own zmtool and compares).
set(ZM_DISC_OTHER_BUILD "" CACHE PATH "Another build folder of these sources whose zmtool makes the sample disc")
set(ZM_DISC_OTHER_ARGS)
if(ZM_DISC_OTHER_BUILD)
  set(ZM_DISC_OTHER_ARGS -DOTHER_ZMTOOL=${ZM_DISC_OTHER_BUILD}/tools/zmtool)
endif()
# ZM_DISC_PAD_BYTES adds that many bytes of comment to the first script of
# SCRIPTS.PAK (ZMBuildDisc.cmake's PAD_BYTES): a test build with it runs
# every walk on a disc that reads more and whose files lie elsewhere, which
# must change none of their frames.
set(ZM_DISC_PAD_BYTES 0 CACHE STRING "Bytes of comment padding added to the sample disc's first script (tests)")
add_custom_command(OUTPUT ${ZM_DISC_FILES}
  COMMAND ${CMAKE_COMMAND} -DZMTOOL=$<TARGET_FILE:zmtool> ${ZM_DISC_OTHER_ARGS} -DPAD_BYTES=${ZM_DISC_PAD_BYTES}
    -DSOURCE=${CMAKE_SOURCE_DIR}/data/sample
    -DSTAGING=${CMAKE_BINARY_DIR}/disc-staging -DDISC=${ZM_DISC_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/ZMBuildDisc.cmake
  DEPENDS zmtool ${ZM_DISC_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/ZMBuildDisc.cmake
  COMMENT "Making the sample disc"
  VERBATIM)
add_custom_target(zm_disc ALL DEPENDS ${ZM_DISC_FILES})
# The files, for the test programs that read them (zm_test_runs).
set_property(TARGET zm_disc PROPERTY ZM_OUTPUTS ${ZM_DISC_FILES})
