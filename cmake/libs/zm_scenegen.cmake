# tools/gen: the scene generator, model files of coloured boxes under named
# nodes written with the engine's own stream (zmtool gen nif; the sample
# disc's car and motor models).
zm_library(zm_scenegen tools/gen/ZMSceneGen.cpp)
target_link_libraries(zm_scenegen PUBLIC zm_nimain)

# The test draws generated boxes with the renderer and reads the sample
# disc's model descriptions from the source tree.
zm_test_program(zm_scenegen_tests zm_scenegen tests/tools/gen/ZMSceneGenTest.cpp)
if(TARGET zm_scenegen_tests)
  target_link_libraries(zm_scenegen_tests PRIVATE zm_renderer zm_datagen)
  target_compile_definitions(zm_scenegen_tests PRIVATE "ZM_TEST_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()
