# GUI toolkit: the GUI item with its layout and events, rectangles and
# transitions, GUI events, the GUI root with pad navigation, polygons, effect
# polygons, camera views, texts, the string manager, pages (engine/Gui), the
# scroller and the slider (engine/interface).
file(GLOB ZM_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/Gui/*.cpp
     ${CMAKE_SOURCE_DIR}/engine/interface/*.cpp)
zm_library(zm_gui ${ZM_GUI_SOURCES})
target_link_libraries(zm_gui PUBLIC zm_game zm_resmanager zm_controller zm_renderer zm_kel)

file(GLOB ZM_GUI_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/Gui/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/engine/interface/*.cpp)
zm_test_program(zm_gui_tests zm_gui ${ZM_GUI_TESTS}
  # the golden-picture helper of the graphics processor's tests
  tests/platform/gx/GXGolden.cpp tests/platform/gx/GXReference.cpp)
# Images written by failing picture tests; the GUI's golden pictures lie
# beside the renderer's.
if(TARGET zm_gui_tests)
  target_compile_definitions(zm_gui_tests PRIVATE
    ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/NiConsoleRenderer/goldens")
  # The window kit's tests draw with the sample disc's font, made by the
  # project's font generator.
  target_link_libraries(zm_gui_tests PRIVATE zm_datagen)
  target_compile_definitions(zm_gui_tests PRIVATE "ZM_TEST_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()

file(GLOB ZM_GUI_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/engine/Gui/*.cpp)
zm_bench_program(zm_gui_bench zm_gui ${ZM_GUI_BENCH})

# A scripted menu walked with a pad script runs the program itself,
# headless.
if(TARGET zm_gui_tests)
  target_sources(zm_gui_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/CommandLineSupport.cpp)
  zm_test_runs(zm_gui_tests zarmindale)
  target_compile_definitions(zm_gui_tests PRIVATE "ZM_TEST_ZARMINDALE=\"$<TARGET_FILE:zarmindale>\"")
endif()
