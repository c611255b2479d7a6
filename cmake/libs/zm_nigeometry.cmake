# 3-D engine geometry, textures, images and collision: its units in NiMain and
# NiMain/NGC (folders it shares with the object model and scene graph).
# -- NiMain, NiMain/NGC: pixel formats, palettes, pixel data, block decoding, conversion
list(APPEND ZM_NIGEOMETRY_SOURCES
  NiMain/NiPixelFormatDesc.cpp NiMain/NiPalette.cpp NiMain/NiPixelData.cpp NiMain/NGC/NiPixelData.cpp
  NiMain/NiTextureCodec.cpp NiMain/NiPixelConversion.cpp
  )
# -- NiMain: geometry base, triangle-based geometry, skinning
list(APPEND ZM_NIGEOMETRY_SOURCES
  NiMain/NiGeometryData.cpp NiMain/NiGeometry.cpp NiMain/NiTriBasedGeomData.cpp NiMain/NiTriBasedGeom.cpp
  NiMain/NiSkinData.cpp NiMain/NiSkinInstance.cpp NiMain/NiSkinPartition.cpp
  )
# -- NiMain: triangle strips, lists, lines, shapes
list(APPEND ZM_NIGEOMETRY_SOURCES
  NiMain/NiTriStripData.cpp NiMain/NiTriStrip.cpp NiMain/NiTriStripsData.cpp NiMain/NiTriStrips.cpp
  NiMain/NiTrianglesData.cpp NiMain/NiTriangles.cpp NiMain/NiLinesData.cpp NiMain/NiLines.cpp
  NiMain/NiTriShapeData.cpp NiMain/NiTriShapeDynamicData.cpp NiMain/NiTriShape.cpp
  )
# -- NiMain: image readers, image converter, textures
list(APPEND ZM_NIGEOMETRY_SOURCES
  NiMain/NiImageReader.cpp NiMain/NiBMPReader.cpp NiMain/NiDDSReader.cpp NiMain/NiSGIReader.cpp
  NiMain/NiTGAReader.cpp NiMain/NiNIFImageReader.cpp NiMain/NiPNGReader.cpp
  NiMain/NiImageConverter.cpp NiMain/NiDevImageConverter.cpp NiMain/NiTexture.cpp NiMain/NiSourceTexture.cpp
  NiMain/NiRenderedTexture.cpp NiMain/NiBltSource.cpp
  )
# -- NiMain: later work (particles, screen polygons, collision)
list(APPEND ZM_NIGEOMETRY_SOURCES
  )
list(TRANSFORM ZM_NIGEOMETRY_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
if(ZM_NIGEOMETRY_SOURCES)
  add_library(zm_nigeometry STATIC ${ZM_NIGEOMETRY_SOURCES})
  target_link_libraries(zm_nigeometry PUBLIC zm_flags zm_niobject)
  if(TARGET zm_niscene)
    target_link_libraries(zm_nigeometry PUBLIC zm_niscene)
  endif()

  # -- tests: pixel data and conversion
  list(APPEND ZM_NIGEOMETRY_TESTS
    tests/NiMain/NiPixelFormatDescTest.cpp tests/NiMain/NiPixelDataTest.cpp tests/NiMain/NiTextureCodecTest.cpp
    tests/NiMain/NiPixelConversionTest.cpp
    )
  # -- tests: geometry base, triangle-based geometry, skinning
  list(APPEND ZM_NIGEOMETRY_TESTS
    tests/NiMain/NiGeometryTestObjects.cpp tests/NiMain/NiGeometryDataTest.cpp tests/NiMain/NiGeometryTest.cpp
    tests/NiMain/NiTriBasedGeomTest.cpp tests/NiMain/NiSkinTest.cpp
    )
  # -- tests: triangle strips, lists, lines, shapes
  list(APPEND ZM_NIGEOMETRY_TESTS
    tests/NiMain/NiTriangleTestObjects.cpp tests/NiMain/NiTriStripsTest.cpp tests/NiMain/NiTrianglesTest.cpp
    tests/NiMain/NiTriShapeTest.cpp tests/NiMain/NiTriangleClassesTest.cpp
    )
  # -- tests: image readers, image converter, textures
  list(APPEND ZM_NIGEOMETRY_TESTS
    tests/NiMain/NiImageReaderTest.cpp tests/NiMain/NiDevImageConverterTest.cpp tests/NiMain/NiTextureTest.cpp
    )
  # -- tests: later work (particles, screen polygons, collision)
  list(APPEND ZM_NIGEOMETRY_TESTS
    )
  list(TRANSFORM ZM_NIGEOMETRY_TESTS PREPEND ${CMAKE_SOURCE_DIR}/)
  if(ZM_NIGEOMETRY_TESTS)
    add_executable(zm_nigeometry_tests ${ZM_NIGEOMETRY_TESTS})
    target_link_libraries(zm_nigeometry_tests PRIVATE zm_nigeometry GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(zm_nigeometry_tests DISCOVERY_TIMEOUT 60)
  endif()

  file(GLOB ZM_NIGEOMETRY_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/nigeometry/*.cpp)
  if(ZM_NIGEOMETRY_BENCH AND ZM_BENCHMARKS)
    add_executable(zm_nigeometry_bench ${ZM_NIGEOMETRY_BENCH})
    target_link_libraries(zm_nigeometry_bench PRIVATE zm_nigeometry benchmark::benchmark)
  endif()
endif()
