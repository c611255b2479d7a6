# 3-D engine geometry, textures, images and collision: its units in NiMain and
# NiMain/Console (folders it shares with the object model and scene graph).
zm_library(zm_nigeometry
  # pixel formats, palettes, pixel data, block decoding, conversion
  NiMain/NiPixelFormatDesc.cpp NiMain/NiPalette.cpp NiMain/NiPixelData.cpp NiMain/Console/NiPixelData.cpp
  NiMain/NiTextureCodec.cpp NiMain/NiPixelConversion.cpp
  # geometry base, triangle-based geometry, skinning
  NiMain/NiGeometryData.cpp NiMain/NiGeometry.cpp NiMain/NiTriBasedGeomData.cpp NiMain/NiTriBasedGeom.cpp
  NiMain/NiSkinData.cpp NiMain/NiSkinInstance.cpp NiMain/NiSkinPartition.cpp
  # triangle strips, lists, lines, shapes
  NiMain/NiTriStripData.cpp NiMain/NiTriStrip.cpp NiMain/NiTriStripsData.cpp NiMain/NiTriStrips.cpp
  NiMain/NiTrianglesData.cpp NiMain/NiTriangles.cpp NiMain/NiLinesData.cpp NiMain/NiLines.cpp
  NiMain/NiTriShapeData.cpp NiMain/NiTriShapeDynamicData.cpp NiMain/NiTriShape.cpp
  # screen polygons and screen textures, particles
  NiMain/NiScreenPolygon.cpp NiMain/NiScreenTexture.cpp
  NiMain/NiParticlesData.cpp NiMain/NiAutoNormalParticlesData.cpp NiMain/NiRotatingParticlesData.cpp
  NiMain/NiParticleMeshesData.cpp NiMain/NiParticles.cpp NiMain/NiAutoNormalParticles.cpp
  NiMain/NiRotatingParticles.cpp NiMain/NiParticleMeshes.cpp
  # image readers, image converter, textures
  NiMain/NiImageReader.cpp NiMain/NiBMPReader.cpp NiMain/NiDDSReader.cpp NiMain/NiSGIReader.cpp
  NiMain/NiTGAReader.cpp NiMain/NiNIFImageReader.cpp NiMain/NiPNGReader.cpp NiMain/NiImageConverter.cpp
  NiMain/NiDevImageConverter.cpp NiMain/NiTexture.cpp NiMain/NiSourceTexture.cpp NiMain/NiRenderedTexture.cpp
  NiMain/NiBltSource.cpp
  # collision groups and queries, the collision switch, moving triangle pairs
  NiMain/NiCollisionGroup.cpp NiMain/NiCollisionQuery.cpp NiMain/NiCollisionSwitch.cpp
  NiMain/NiMovingTrianglePair.cpp NiMain/NiCollisionRegistration.cpp
  # oriented-box trees
  NiMain/NiOBBNode.cpp NiMain/NiOBBLeaf.cpp NiMain/NiOBBRoot.cpp
  # start-up registration of the geometry, image and texture classes
  NiMain/NiGeometryRegistration.cpp
  )
target_link_libraries(zm_nigeometry PUBLIC zm_niscene)

zm_test_program(zm_nigeometry_tests zm_nigeometry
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

file(GLOB ZM_NIGEOMETRY_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/nigeometry/*.cpp)
zm_bench_program(zm_nigeometry_bench zm_nigeometry ${ZM_NIGEOMETRY_BENCH})
