# Racing model: piece types, lanes and the track, track objects, cars and
# the computer driver (game/TrackManager, game/TrackObject, game/cars,
# game/CarAI).
file(GLOB ZM_RACING_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/game/TrackManager/*.cpp
  ${CMAKE_SOURCE_DIR}/game/TrackObject/*.cpp
  ${CMAKE_SOURCE_DIR}/game/cars/*.cpp
  ${CMAKE_SOURCE_DIR}/game/CarAI/*.cpp)
zm_library(zm_racing ${ZM_RACING_SOURCES})
target_link_libraries(zm_racing PUBLIC zm_game)

file(GLOB ZM_RACING_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/game/TrackManager/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/TrackObject/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/cars/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/game/CarAI/*.cpp)
zm_test_program(zm_racing_tests zm_racing ${ZM_RACING_TESTS})

file(GLOB ZM_RACING_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/racing/*.cpp)
zm_bench_program(zm_racing_bench zm_racing ${ZM_RACING_BENCH})
