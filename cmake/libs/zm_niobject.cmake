# 3-D engine object model, NIF stream, math and file layer: NiSystem/Console,
# NiMain/Pak and the subsystem's own units in NiMain (a folder it shares with
# the scene graph and geometry libraries, hence the explicit lists; the
# containers and counted references are header-only).
file(GLOB ZM_NIOBJECT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/NiSystem/Console/*.cpp
  ${CMAKE_SOURCE_DIR}/NiMain/Pak/*.cpp)
zm_library(zm_niobject ${ZM_NIOBJECT_SOURCES}
  # objects, type records, named objects, time controllers, NIF stream, viewer strings
  NiMain/NiObject.cpp NiMain/NiObjectNET.cpp NiMain/NiExtraData.cpp NiMain/NiStringExtraData.cpp
  NiMain/NiVertWeightsExtraData.cpp NiMain/NiTimeController.cpp NiMain/NiStream.cpp NiMain/NiViewerStrings.cpp
  NiMain/NiVisibilityMatrix.cpp
  # math value types and key-table defaults
  NiMain/NiPoint3.cpp NiMain/NiColor.cpp NiMain/NiPlane.cpp NiMain/NiMatrix3.cpp NiMain/NiTransformRecord.cpp
  NiMain/NiQuaternion.cpp NiMain/NiBound.cpp NiMain/NiAnimationKey.cpp
  )
target_link_libraries(zm_niobject PUBLIC zm_kel)

file(GLOB ZM_NIOBJECT_TESTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/NiSystem/Console/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/NiMain/Pak/*.cpp)
zm_test_program(zm_niobject_tests zm_niobject ${ZM_NIOBJECT_TESTS}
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

file(GLOB ZM_NIOBJECT_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/NiMain/*.cpp)
zm_bench_program(zm_niobject_bench zm_niobject ${ZM_NIOBJECT_BENCH})
