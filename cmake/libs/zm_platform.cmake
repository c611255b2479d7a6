# The host platform layer: one folder per console SDK area. Only
# platform/host (a library of its own) touches SDL2.
file(GLOB ZM_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/os/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/dvd/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/vi/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/gx/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/tex/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/mtx/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/pad/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/card/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/audio/*.cpp)
zm_library(zm_platform ${ZM_PLATFORM_SOURCES})
target_link_libraries(zm_platform PUBLIC Threads::Threads PNG::PNG)
# The graphics processor's portable path, which processors without the x86
# vector units take anyway: selectable on x86 to test that it draws the
# same pixels.
option(ZM_GX_SCALAR "Build the graphics processor without the x86 vector units" OFF)
if(ZM_GX_SCALAR)
  target_compile_definitions(zm_platform PUBLIC ZM_GX_SCALAR=1)
endif()

file(GLOB ZM_PLATFORM_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform/*/*.cpp)
# The window's tests need SDL2 and belong to the host library.
list(FILTER ZM_PLATFORM_TESTS EXCLUDE REGEX "/tests/platform/host/")
# zmtool's card command needs nothing but this library: its test runs it
# in-process here.
zm_test_program(zm_platform_tests zm_platform ${ZM_PLATFORM_TESTS}
  tools/zmtool_card.cpp tests/tools/zmtool_card_test.cpp)
# Images written by failing picture tests, and the golden pictures.
target_compile_definitions(zm_platform_tests PRIVATE
  ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
  ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/platform/gx/goldens")
# Mesa's off-screen renderer, an outside reference for the graphics
# processor's pictures: used where installed, else its test reports a skip.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(OSMESA QUIET IMPORTED_TARGET osmesa)
endif()
if(OSMESA_FOUND)
  target_link_libraries(zm_platform_tests PRIVATE PkgConfig::OSMESA)
  target_compile_definitions(zm_platform_tests PRIVATE ZM_HAVE_OSMESA=1)
endif()

# Rasteriser benchmark (the graphics processor drawing a game-like frame).
file(GLOB ZM_PLATFORM_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/platform/*.cpp)
zm_bench_program(zm_platform_bench zm_platform ${ZM_PLATFORM_BENCH})
# Its split-screen frame through Mesa's renderer beside ours, where found.
if(OSMESA_FOUND AND TARGET zm_platform_bench)
  target_link_libraries(zm_platform_bench PRIVATE PkgConfig::OSMESA)
  target_compile_definitions(zm_platform_bench PRIVATE ZM_HAVE_OSMESA=1)
endif()

# The software graphics processor's per-vertex and per-pixel code is the
# program's hottest: optimised fully in every build that optimises at all.
# The sanitizer build (Debug) optimises it lightly (-O1, still instrumented,
# as the sanitizers' own advice has it): unoptimised, every frame of a walk
# and every picture test costs several times over, most of the sanitizer
# tests' time.
set(ZM_GX_HOT_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRaster.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterLanes4.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterLanes8.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterLanes16.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterSchedule.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterSetup.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterSetupAvx2.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterSetupAvx512.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterThreads.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXRasterTile.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXVertexUnit.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXVertexUnitLanes.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXVertexUnitLighting.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXTev.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXTexture.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXCopy.cpp
    ${CMAKE_SOURCE_DIR}/platform/gx/GXCopyClear.cpp)
# A unit with its own optimisation level cannot use the library's
# precompiled header (made at the library's level): it parses its own.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set_source_files_properties(${ZM_GX_HOT_SOURCES} PROPERTIES COMPILE_OPTIONS -O3 SKIP_PRECOMPILE_HEADERS ON)
elseif(ZM_SANITIZE)
  set_source_files_properties(${ZM_GX_HOT_SOURCES} PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
endif()
