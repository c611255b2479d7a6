# The host's window, keyboard and game controllers, and audio out. The only
# code that touches SDL2; without SDL2 the program runs headless only.
if(ZM_WITH_SDL)
  file(GLOB ZM_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)
  zm_library(zm_host ${ZM_HOST_SOURCES})
  target_link_libraries(zm_host PUBLIC zm_platform SDL2::SDL2)
  target_compile_definitions(zm_host PUBLIC ZM_HAVE_HOST_WINDOW=1)

  # The key and controller mapping, tested without a window.
  file(GLOB ZM_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/host/*.cpp)
  zm_test_program(zm_host_tests zm_host ${ZM_HOST_TESTS})
endif()
