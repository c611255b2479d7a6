# The host's window, keyboard and game controllers, and audio out. The only
# code that touches SDL2; without SDL2 the program runs headless only.
file(GLOB ZM_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)
if(ZM_HOST_SOURCES AND ZM_WITH_SDL)
  add_library(zm_host STATIC ${ZM_HOST_SOURCES})
  target_link_libraries(zm_host PUBLIC zm_flags zm_platform SDL2::SDL2)
  target_compile_definitions(zm_host PUBLIC ZM_HAVE_HOST_WINDOW=1)
endif()
