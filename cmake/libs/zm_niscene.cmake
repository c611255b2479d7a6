# 3-D engine scene graph, properties, lights and camera: its units in NiMain
# (a folder it shares with the object model and geometry libraries).
# -- NiMain: properties, scene objects, nodes, ray picking
list(APPEND ZM_NISCENE_SOURCES
  NiProperty.cpp NiPropertyState.cpp NiAVObject.cpp NiNode.cpp NiRayPick.cpp
  NiBoundingVolume.cpp NiCamera.cpp NiDynamicEffect.cpp NiDynamicEffectState.cpp
  )
# -- NiMain: drawing path: renderer, camera, accumulators, render-state and material properties
list(APPEND ZM_NISCENE_SOURCES
  NiRenderer.cpp NiAccumulator.cpp NiClusterSorter.cpp NiClusterAccumulator.cpp NiAlphaAccumulator.cpp
  NiAlphaProperty.cpp NiDitherProperty.cpp NiShadeProperty.cpp NiSpecularProperty.cpp NiStencilProperty.cpp
  NiWireframeProperty.cpp NiZBufferProperty.cpp NiMaterialProperty.cpp NiFogProperty.cpp
  NiVertexColorProperty.cpp NiRendererSpecificProperty.cpp
  )
# -- NiMain: lights, effects, texturing property, special nodes
list(APPEND ZM_NISCENE_SOURCES
  NiLight.cpp NiAmbientLight.cpp NiDirectionalLight.cpp NiPointLight.cpp NiSpotLight.cpp NiTextureEffect.cpp
  NiTexturingProperty.cpp NiSwitchNode.cpp NiFltAnimationNode.cpp NiLODNode.cpp NiBillboardNode.cpp NiBSPNode.cpp
  NiSortAdjustNode.cpp
  )
list(TRANSFORM ZM_NISCENE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/NiMain/)
if(ZM_NISCENE_SOURCES)
  add_library(zm_niscene STATIC ${ZM_NISCENE_SOURCES})
  target_link_libraries(zm_niscene PUBLIC zm_flags zm_niobject)

  # -- tests/NiMain: properties, scene objects, nodes, ray picking
  list(APPEND ZM_NISCENE_TESTS
    NiSceneTestObjects.cpp NiPropertyStateTest.cpp NiAVObjectTest.cpp NiNodeTest.cpp NiSceneStreamTest.cpp NiRayPickTest.cpp
    )
  # -- tests/NiMain: drawing path: renderer, camera, accumulators, render-state and material properties
  list(APPEND ZM_NISCENE_TESTS
    NiDrawTestObjects.cpp NiRendererTest.cpp NiCameraTest.cpp NiAccumulatorTest.cpp NiRenderStatePropertyTest.cpp
    NiMaterialPropertyTest.cpp
    )
  # -- tests/NiMain: lights, effects, texturing property, special nodes (the texture base, built on this
  # library, is compiled in for the test texture)
  list(APPEND ZM_NISCENE_TESTS
    NiLightTestObjects.cpp NiLightTest.cpp NiTexturingPropertyTest.cpp NiSwitchNodeTest.cpp NiBillboardNodeTest.cpp
    ../../NiMain/NiTexture.cpp
    )
  list(TRANSFORM ZM_NISCENE_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/NiMain/)
  if(ZM_NISCENE_TESTS)
    add_executable(zm_niscene_tests ${ZM_NISCENE_TESTS})
    target_link_libraries(zm_niscene_tests PRIVATE zm_niscene GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(zm_niscene_tests DISCOVERY_TIMEOUT 60)
  endif()
endif()
