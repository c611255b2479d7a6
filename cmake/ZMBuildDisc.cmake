# Builds the sample disc: run as a script (cmake -P) with
#   ZMTOOL   the zmtool program (OTHER_ZMTOOL may stand in: see below)
#   SOURCE   data/sample
#   STAGING  a scratch folder, emptied first
#   DISC     the disc folder to write
# *.kec files are copied, *.img specs drawn into .tga files of the same name,
# *.scene descriptions built into .nif models of the same name, *.font
# descriptions into .fnt fonts with their .tga glyph pages;
# scripts/ becomes SCRIPTS.PAK and data/ DATA.PAK; the card files go to the
# disc root. loose/ mirrors the disc root and is never packed (the music is
# read from the disc only, and the sound files stay beside it): each *.snd
# sound project spec is built by `zmtool gen snd` into its folder (zarmin.proj,
# .pool, .sdir, .samp and script.txt), each *.tone spec into a .dsp music
# file of the same name; anything else is copied.
# PAD_BYTES (optional, 0 by default): that many bytes of comment lines
# (random letters, which hardly compress) added to the end of the first
# script of SCRIPTS.PAK, scripts/cameras/camfull.kec, which every race with
# one view reads: the script is longer, every later entry lies elsewhere
# and the pack is larger. A test build that is given them
# (ZM_DISC_PAD_BYTES) shows that no walk depends on how much the program
# reads or where the disc's files lie.
foreach(var ZMTOOL SOURCE STAGING DISC)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ZMBuildDisc: ${var} is not set")
  endif()
endforeach()
# OTHER_ZMTOOL (optional): the zmtool of another build of the same sources,
# up to date (whoever passes it sees to that); it makes the disc instead of
# ZMTOOL when it is there.
if(OTHER_ZMTOOL AND EXISTS "${OTHER_ZMTOOL}")
  message(STATUS "ZMBuildDisc: made with ${OTHER_ZMTOOL}")
  set(ZMTOOL ${OTHER_ZMTOOL})
endif()

function(zm_disc_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "ZMBuildDisc: '${command}' failed (${result})")
  endif()
endfunction()

file(REMOVE_RECURSE ${STAGING})
foreach(pack scripts data)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/${pack}/*)
  list(SORT sources)
  foreach(source ${sources})
    get_filename_component(extension ${source} LAST_EXT)
    string(TOLOWER "${extension}" extension)
    get_filename_component(folder ${STAGING}/${pack}/${source} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(extension STREQUAL ".img")
      string(REGEX REPLACE "\\.[^.]*$" ".tga" target ${source})
      zm_disc_run(${ZMTOOL} gen img ${SOURCE}/${source} ${STAGING}/${pack}/${target})
    elseif(extension STREQUAL ".font")
      string(REGEX REPLACE "\\.[^.]*$" ".fnt" target ${source})
      zm_disc_run(${ZMTOOL} gen font ${SOURCE}/${source} ${STAGING}/${pack}/${target})
    elseif(extension STREQUAL ".scene")
      string(REGEX REPLACE "\\.[^.]*$" ".nif" target ${source})
      zm_disc_run(${ZMTOOL} gen nif ${SOURCE}/${source} ${STAGING}/${pack}/${target})
    else()
      file(COPY_FILE ${SOURCE}/${source} ${STAGING}/${pack}/${source})
    endif()
  endforeach()
endforeach()

if(PAD_BYTES GREATER 0)
  # A line end (should the script not end in one), then lines of 64 bytes:
  # "!", 62 letters and the line end. The first draw seeds the letters.
  math(EXPR lines "(${PAD_BYTES} + 63) / 64")
  string(RANDOM LENGTH 1 RANDOM_SEED ${PAD_BYTES} letters)
  set(padding "\n")
  foreach(line RANGE 1 ${lines})
    string(RANDOM LENGTH 62 letters)
    string(APPEND padding "!${letters}\n")
  endforeach()
  string(SUBSTRING "${padding}" 0 ${PAD_BYTES} padding)
  file(APPEND ${STAGING}/scripts/scripts/cameras/camfull.kec "${padding}")
endif()

file(MAKE_DIRECTORY ${DISC})
file(GLOB_RECURSE sources RELATIVE ${SOURCE}/loose ${SOURCE}/loose/*)
list(SORT sources)
foreach(source ${sources})
  get_filename_component(extension ${source} LAST_EXT)
  string(TOLOWER "${extension}" extension)
  get_filename_component(folder ${DISC}/${source} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  if(extension STREQUAL ".snd")
    zm_disc_run(${ZMTOOL} gen snd ${SOURCE}/loose/${source} ${folder})
  elseif(extension STREQUAL ".tone")
    string(REGEX REPLACE "\\.[^.]*$" ".dsp" target ${source})
    zm_disc_run(${ZMTOOL} gen dsp ${SOURCE}/loose/${source} ${DISC}/${target})
  else()
    file(COPY_FILE ${SOURCE}/loose/${source} ${DISC}/${source})
  endif()
endforeach()
zm_disc_run(${ZMTOOL} pak build ${STAGING}/scripts ${DISC}/SCRIPTS.PAK --compress)
zm_disc_run(${ZMTOOL} pak build ${STAGING}/data ${DISC}/DATA.PAK --compress)
zm_disc_run(${ZMTOOL} gen card ${DISC})
