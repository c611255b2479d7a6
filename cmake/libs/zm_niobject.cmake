# 3-D engine object model, NIF stream, math and file layer: NiSystem/NGC,
# NiMain/Pak and the subsystem's own units in NiMain (which it shares with the
# scene graph and geometry libraries, hence the explicit lists).
file(GLOB ZM_NIOBJECT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/NiSystem/NGC/*.cpp
  ${CMAKE_SOURCE_DIR}/NiMain/Pak/*.cpp)

# -- NiMain: containers, counted references, objects and the NIF stream
list(APPEND ZM_NIOBJECT_NIMAIN
  )
# -- NiMain: objects, type records, named objects, time controllers, NIF stream, viewer strings
list(APPEND ZM_NIOBJECT_NIMAIN
  NiObject.cpp NiObjectNET.cpp NiExtraData.cpp NiStringExtraData.cpp NiVertWeightsExtraData.cpp
  NiTimeController.cpp NiStream.cpp NiViewerStrings.cpp NiVisibilityMatrix.cpp
  )
# -- NiMain: math value types and key-table defaults
list(APPEND ZM_NIOBJECT_NIMAIN
  NiPoint3.cpp NiColor.cpp NiPlane.cpp NiMatrix3.cpp NiTransformRecord.cpp NiQuaternion.cpp NiBound.cpp
  NiAnimationKey.cpp
  )

list(TRANSFORM ZM_NIOBJECT_NIMAIN PREPEND ${CMAKE_SOURCE_DIR}/NiMain/)
list(APPEND ZM_NIOBJECT_SOURCES ${ZM_NIOBJECT_NIMAIN})
if(ZM_NIOBJECT_SOURCES)
  add_library(zm_niobject STATIC ${ZM_NIOBJECT_SOURCES})
  target_link_libraries(zm_niobject PUBLIC zm_flags zm_kel)

  file(GLOB ZM_NIOBJECT_TESTS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/NiSystem/NGC/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/NiMain/Pak/*.cpp)
  # -- tests/NiMain: containers, objects and the NIF stream
  list(APPEND ZM_NIOBJECT_NIMAIN_TESTS
    NiTArrayTest.cpp NiTSimpleListTest.cpp NiTMapTest.cpp NiRefPtrTest.cpp
    )
  # -- tests/NiMain: objects and the NIF stream
  list(APPEND ZM_NIOBJECT_NIMAIN_TESTS
    NiTestObjects.cpp NiStreamTest.cpp NiObjectNETTest.cpp NiTimeControllerTest.cpp
    NiViewerStringsTest.cpp NiVisibilityMatrixTest.cpp
    )
  # -- tests/NiMain: math value types
  list(APPEND ZM_NIOBJECT_NIMAIN_TESTS
    NiPoint3Test.cpp NiMatrix3Test.cpp NiQuaternionTest.cpp NiBoundTest.cpp NiAnimationKeyTest.cpp
    )
  list(TRANSFORM ZM_NIOBJECT_NIMAIN_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/NiMain/)
  list(APPEND ZM_NIOBJECT_TESTS ${ZM_NIOBJECT_NIMAIN_TESTS})
  if(ZM_NIOBJECT_TESTS)
    add_executable(zm_niobject_tests ${ZM_NIOBJECT_TESTS})
    target_link_libraries(zm_niobject_tests PRIVATE zm_niobject GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(zm_niobject_tests DISCOVERY_TIMEOUT 60)
  endif()

  file(GLOB ZM_NIOBJECT_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/NiMain/*.cpp)
  if(ZM_NIOBJECT_BENCH AND ZM_BENCHMARKS)
    add_executable(zm_niobject_bench ${ZM_NIOBJECT_BENCH})
    target_link_libraries(zm_niobject_bench PRIVATE zm_niobject benchmark::benchmark)
  endif()
endif()
