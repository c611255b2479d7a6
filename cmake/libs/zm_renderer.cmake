# Console rendering back end and 3-D engine bridge: NiConsoleRenderer (the
# renderer, its render-state units, light state and texture pipeline) and
# engine/NDL (the 3-D engine interface and the script operators of the
# math types).
zm_library(zm_renderer
  # renderer set-up, frame queue, clears and renderer data
  NiConsoleRenderer/NiConsoleRenderer.cpp NiConsoleRenderer/NiConsoleGeometryRendererData.cpp
  # the draw path, its display lists and baking
  NiConsoleRenderer/NiConsoleRendererGeometry.cpp NiConsoleRenderer/NiConsoleRendererDisplayLists.cpp
  # screen polygons and screen textures
  NiConsoleRenderer/NiConsoleRendererScreen.cpp
  # screenshots, pixel blits, pixel-format choice
  NiConsoleRenderer/NiConsoleRendererPixels.cpp
  # render-state units, light state, texture pipeline
  NiConsoleRenderer/NiConsoleBlendState.cpp NiConsoleRenderer/NiConsoleDitherState.cpp
  NiConsoleRenderer/NiConsoleFogState.cpp NiConsoleRenderer/NiConsoleCullState.cpp
  NiConsoleRenderer/NiConsoleZBufferState.cpp NiConsoleRenderer/NiConsoleAlphaTestState.cpp
  NiConsoleRenderer/NiConsoleLightState.cpp NiConsoleRenderer/NiConsoleTexturePipeline.cpp
  # the renderer's texture images, render targets and blit sources
  NiConsoleRenderer/NiConsoleTextureData.cpp
  # 3-D engine interface, camera, scene iterator and script operators
  engine/NDL/MAVONDLInterface.cpp engine/NDL/MAVONDLInterfaceConsole.cpp engine/NDL/MAVONDLScriptOperators.cpp
  engine/NDL/MAVONiCamera.cpp engine/NDL/MAVONodeIterator.cpp
  )
target_link_libraries(zm_renderer PUBLIC zm_nimain zm_kel)

zm_test_program(zm_renderer_tests zm_renderer
  tests/NiConsoleRenderer/NiConsoleRenderStateTest.cpp tests/NiConsoleRenderer/NiConsoleRendererTest.cpp
  tests/NiConsoleRenderer/NiConsoleFrameQueueTest.cpp tests/NiConsoleRenderer/NiConsoleLightStateTest.cpp
  tests/NiConsoleRenderer/NiConsoleGeometryTest.cpp tests/NiConsoleRenderer/NiConsoleTextureDataTest.cpp
  tests/NiConsoleRenderer/NiConsoleTexturePipelineTest.cpp tests/NiConsoleRenderer/NiConsoleRendererPixelsTest.cpp
  tests/NiConsoleRenderer/NiConsoleScreenDrawTest.cpp tests/NiConsoleRenderer/NiConsoleRenderAcceptanceTest.cpp
  # the golden-picture helper of the graphics processor's tests
  tests/platform/gx/GXGolden.cpp tests/platform/gx/GXReference.cpp
  tests/engine/NDL/MAVONDLInterfaceTest.cpp tests/engine/NDL/MAVONDLScriptOperatorsTest.cpp
  tests/engine/NDL/MAVONiCameraTest.cpp tests/engine/NDL/MAVONodeIteratorTest.cpp
  )

# Images written by failing picture tests, and the renderer's golden
# pictures.
target_compile_definitions(zm_renderer_tests PRIVATE
  ZM_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
  ZM_GX_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/NiConsoleRenderer/goldens")

# The split-screen frame through the draw path with the graphics processor
# running.
zm_bench_program(zm_renderer_bench zm_renderer tests/bench/NiConsoleRenderer/NiConsoleRendererBench.cpp)
# The acceptance scene in real time (a process of its own: the clock's mode
# is fixed when it first starts).
zm_bench_program(zm_renderer_scene_bench zm_renderer tests/bench/NiConsoleRenderer/NiConsoleSceneBench.cpp)
