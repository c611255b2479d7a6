# The 3-D engine's core, one library for its folders: the file layer and
# packs (NiSystem/Console, NiMain/Pak), and NiMain: objects, the model file
# stream, math, the scene graph, properties, lights and cameras, geometry,
# images, textures and collision (NiMain/Console holds its console units).
# It reaches nothing of the engine but its memory.
file(GLOB ZM_NIMAIN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/NiSystem/Console/*.cpp
  ${CMAKE_SOURCE_DIR}/NiMain/Pak/*.cpp
  ${CMAKE_SOURCE_DIR}/NiMain/*.cpp
  ${CMAKE_SOURCE_DIR}/NiMain/Console/*.cpp)
zm_library(zm_nimain ${ZM_NIMAIN_SOURCES})
target_link_libraries(zm_nimain PUBLIC zm_mem zm_platform)

# Its tests are three programs, one per area (objects and files, scene graph,
# geometry and textures), so that CI runs them side by side.
file(GLOB ZM_NIMAIN_OBJECT_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/NiSystem/Console/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/NiMain/Pak/*.cpp)
zm_test_program(zm_nimain_object_tests zm_nimain ${ZM_NIMAIN_OBJECT_TESTS}
  # containers and counted references
  tests/NiMain/NiTArrayTest.cpp tests/NiMain/NiTSimpleListTest.cpp tests/NiMain/NiTMapTest.cpp
  tests/NiMain/NiRefPtrTest.cpp
  # objects and the NIF stream
  tests/NiMain/NiTestObjects.cpp tests/NiMain/NiStreamTest.cpp tests/NiMain/NiObjectNETTest.cpp
  tests/NiMain/NiTimeControllerTest.cpp tests/NiMain/NiViewerStringsTest.cpp tests/NiMain/NiVisibilityMatrixTest.cpp
  # math value types
  tests/NiMain/NiPoint3Test.cpp tests/NiMain/NiMatrix3Test.cpp tests/NiMain/NiQuaternionTest.cpp
  tests/NiMain/NiBoundTest.cpp tests/NiMain/NiAnimationKeyTest.cpp
  )

zm_test_program(zm_nimain_scene_tests zm_nimain
  # properties, scene objects, nodes, ray picking
  tests/NiMain/NiSceneTestObjects.cpp tests/NiMain/NiPropertyStateTest.cpp tests/NiMain/NiAVObjectTest.cpp
  tests/NiMain/NiNodeTest.cpp tests/NiMain/NiSceneStreamTest.cpp tests/NiMain/NiRayPickTest.cpp
  # drawing path
  tests/NiMain/NiDrawTestObjects.cpp tests/NiMain/NiRendererTest.cpp tests/NiMain/NiCameraTest.cpp
  tests/NiMain/NiAccumulatorTest.cpp tests/NiMain/NiRenderStatePropertyTest.cpp
  tests/NiMain/NiMaterialPropertyTest.cpp
  # lights, effects, texturing property, special nodes
  tests/NiMain/NiLightTestObjects.cpp tests/NiMain/NiLightTest.cpp tests/NiMain/NiTexturingPropertyTest.cpp
  tests/NiMain/NiSwitchNodeTest.cpp tests/NiMain/NiBillboardNodeTest.cpp
  )

zm_test_program(zm_nimain_geometry_tests zm_nimain
  # pixel data and conversion
  tests/NiMain/NiPixelFormatDescTest.cpp tests/NiMain/NiPixelDataTest.cpp tests/NiMain/NiTextureCodecTest.cpp
  tests/NiMain/NiPixelConversionTest.cpp
  # geometry base, triangle-based geometry, skinning
  tests/NiMain/NiGeometryTestObjects.cpp tests/NiMain/NiGeometryDataTest.cpp tests/NiMain/NiGeometryTest.cpp
  tests/NiMain/NiTriBasedGeomTest.cpp tests/NiMain/NiSkinTest.cpp
  # triangle strips, lists, lines, shapes
  tests/NiMain/NiTriangleTestObjects.cpp tests/NiMain/NiTriStripsTest.cpp tests/NiMain/NiTrianglesTest.cpp
  tests/NiMain/NiTriShapeTest.cpp tests/NiMain/NiTriangleClassesTest.cpp
  # screen polygons and screen textures, particles
  tests/NiMain/NiScreenObjectsTest.cpp tests/NiMain/NiParticlesTest.cpp
  # image readers, image converter, textures
  tests/NiMain/NiImageReaderTest.cpp tests/NiMain/NiDevImageConverterTest.cpp tests/NiMain/NiTextureTest.cpp
  # collision groups and queries, the collision switch, moving triangle pairs
  tests/NiMain/NiMovingTrianglePairTest.cpp tests/NiMain/NiCollisionQueryTest.cpp
  tests/NiMain/NiCollisionGroupTest.cpp tests/NiMain/NiCollisionSwitchTest.cpp
  # oriented-box trees
  tests/NiMain/NiOBBNodeTest.cpp tests/NiMain/NiOBBLeafTest.cpp tests/NiMain/NiOBBRootTest.cpp
  # start-up registrations
  tests/NiMain/NiRegistrationTest.cpp
  )

# Its benchmarks, by the same areas: collision, box trees and pixels, and
# the packs' expansion.
file(GLOB ZM_NIMAIN_GEOMETRY_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/NiMain/*.cpp)
zm_bench_program(zm_nimain_geometry_bench zm_nimain ${ZM_NIMAIN_GEOMETRY_BENCH})

file(GLOB ZM_NIMAIN_OBJECT_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/NiMain/Pak/*.cpp)
zm_bench_program(zm_nimain_object_bench zm_nimain ${ZM_NIMAIN_OBJECT_BENCH})
