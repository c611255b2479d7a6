# Console rendering back end and 3-D engine bridge: NiConsoleRenderer (the
# renderer, its render-state units, light state and texture pipeline) and
# engine/NDL (the 3-D engine interface and the script operators of the
# math types).
zm_library(zm_renderer
  # renderer set-up, frame queue, clears and renderer data
  NiConsoleRenderer/NiConsoleRenderer.cpp NiConsoleRenderer/NiConsoleGeometryRendererData.cpp
  # the draw path and baking
  NiConsoleRenderer/NiConsoleRendererGeometry.cpp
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
target_link_libraries(zm_renderer PUBLIC zm_nigeometry zm_kel)

zm_test_program(zm_renderer_tests zm_renderer
  tests/NiConsoleRenderer/NiConsoleRenderStateTest.cpp tests/NiConsoleRenderer/NiConsoleRendererTest.cpp
  tests/NiConsoleRenderer/NiConsoleFrameQueueTest.cpp tests/NiConsoleRenderer/NiConsoleLightStateTest.cpp
  tests/NiConsoleRenderer/NiConsoleGeometryTest.cpp tests/NiConsoleRenderer/NiConsoleTextureDataTest.cpp
  tests/NiConsoleRenderer/NiConsoleTexturePipelineTest.cpp tests/NiConsoleRenderer/NiConsoleRendererPixelsTest.cpp
  tests/NiConsoleRenderer/NiConsoleScreenDrawTest.cpp
  tests/engine/NDL/MAVONDLInterfaceTest.cpp tests/engine/NDL/MAVONDLScriptOperatorsTest.cpp
  tests/engine/NDL/MAVONiCameraTest.cpp tests/engine/NDL/MAVONodeIteratorTest.cpp
  )

# The split-screen frame through the draw path with the graphics processor
# running.
zm_bench_program(zm_renderer_bench zm_renderer tests/bench/NiConsoleRenderer/NiConsoleRendererBench.cpp)
