# 3-D engine scene graph, properties, lights and camera: its units in NiMain
# (a folder it shares with the object model and geometry libraries).
zm_library(zm_niscene
  # properties, scene objects, nodes, ray picking
  NiMain/NiProperty.cpp NiMain/NiPropertyState.cpp NiMain/NiAVObject.cpp NiMain/NiNode.cpp NiMain/NiRayPick.cpp
  NiMain/NiBoundingVolume.cpp NiMain/NiCamera.cpp NiMain/NiDynamicEffect.cpp NiMain/NiDynamicEffectState.cpp
  # drawing path: renderer, camera, accumulators, render-state and material properties
  NiMain/NiRenderer.cpp NiMain/NiAccumulator.cpp NiMain/NiClusterSorter.cpp NiMain/NiClusterAccumulator.cpp
  NiMain/NiAlphaAccumulator.cpp NiMain/NiAlphaProperty.cpp NiMain/NiDitherProperty.cpp NiMain/NiShadeProperty.cpp
  NiMain/NiHighlightProperty.cpp NiMain/NiStencilProperty.cpp NiMain/NiWireframeProperty.cpp
  NiMain/NiZBufferProperty.cpp NiMain/NiMaterialProperty.cpp NiMain/NiFogProperty.cpp
  NiMain/NiVertexColorProperty.cpp NiMain/NiRendererOwnProperty.cpp
  # lights, effects, texturing property, special nodes; start-up registration
  NiMain/NiLight.cpp NiMain/NiAmbientLight.cpp NiMain/NiDirectionalLight.cpp NiMain/NiPointLight.cpp
  NiMain/NiSpotLight.cpp NiMain/NiTextureEffect.cpp NiMain/NiTexturingProperty.cpp NiMain/NiSwitchNode.cpp
  NiMain/NiFltAnimationNode.cpp NiMain/NiLODNode.cpp NiMain/NiBillboardNode.cpp NiMain/NiBSPNode.cpp
  NiMain/NiSortAdjustNode.cpp NiMain/NiSceneRegistration.cpp
  )
target_link_libraries(zm_niscene PUBLIC zm_niobject)

zm_test_program(zm_niscene_tests zm_niscene
  # properties, scene objects, nodes, ray picking
  tests/NiMain/NiSceneTestObjects.cpp tests/NiMain/NiPropertyStateTest.cpp tests/NiMain/NiAVObjectTest.cpp
  tests/NiMain/NiNodeTest.cpp tests/NiMain/NiSceneStreamTest.cpp tests/NiMain/NiRayPickTest.cpp
  # drawing path
  tests/NiMain/NiDrawTestObjects.cpp tests/NiMain/NiRendererTest.cpp tests/NiMain/NiCameraTest.cpp
  tests/NiMain/NiAccumulatorTest.cpp tests/NiMain/NiRenderStatePropertyTest.cpp
  tests/NiMain/NiMaterialPropertyTest.cpp
  # lights, effects, texturing property, special nodes (the texture base,
  # built in the library above this one, is compiled in for the test texture)
  tests/NiMain/NiLightTestObjects.cpp tests/NiMain/NiLightTest.cpp tests/NiMain/NiTexturingPropertyTest.cpp
  tests/NiMain/NiSwitchNodeTest.cpp tests/NiMain/NiBillboardNodeTest.cpp
  NiMain/NiTexture.cpp
  )
