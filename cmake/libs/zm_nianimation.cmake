# 3-D engine animation: key types and their function tables, key data
# objects (NiAnimation).
zm_library(zm_nianimation
  # key helpers, lookups and the key types of each content
  NiAnimation/NiAnimationKey.cpp NiAnimation/NiKeyInterp.cpp
  NiAnimation/NiFloatContentKey.cpp NiAnimation/NiLinFloatKey.cpp NiAnimation/NiBezFloatKey.cpp
  NiAnimation/NiTCBFloatKey.cpp
  NiAnimation/NiPosContentKey.cpp NiAnimation/NiLinPosKey.cpp NiAnimation/NiBezPosKey.cpp NiAnimation/NiTCBPosKey.cpp
  NiAnimation/NiRotContentKey.cpp NiAnimation/NiLinRotKey.cpp NiAnimation/NiBezRotKey.cpp NiAnimation/NiTCBRotKey.cpp
  NiAnimation/NiEulerRotKey.cpp
  NiAnimation/NiColorContentKey.cpp NiAnimation/NiLinColorKey.cpp
  # key data objects
  NiAnimation/NiKeyTrack.cpp NiAnimation/NiFloatData.cpp NiAnimation/NiPosData.cpp NiAnimation/NiColorData.cpp
  NiAnimation/NiKeyframeData.cpp NiAnimation/NiUVData.cpp NiAnimation/NiVisData.cpp
  NiAnimation/NiTextKeyExtraData.cpp
  # controllers
  NiAnimation/NiFloatController.cpp NiAnimation/NiAlphaController.cpp NiAnimation/NiRollController.cpp
  NiAnimation/NiKeyframeController.cpp NiAnimation/NiVisController.cpp
  # property and geometry controllers
  NiAnimation/NiColorKeyController.cpp NiAnimation/NiLightColorController.cpp
  NiAnimation/NiMaterialColorController.cpp NiAnimation/NiUVController.cpp NiAnimation/NiFlipController.cpp
  NiAnimation/NiLookAtController.cpp
  NiAnimation/NiMorphData.cpp NiAnimation/NiMorpherController.cpp NiAnimation/NiGeomMorpherController.cpp
  # paths, bone levels, sequences and keyframe managers
  NiAnimation/NiPathController.cpp NiAnimation/NiBoneLODController.cpp
  NiAnimation/NiSequence.cpp NiAnimation/NiSequencePlayback.cpp NiAnimation/NiKeyframeManager.cpp
  # particle systems
  NiAnimation/NiParticleModifier.cpp NiAnimation/NiPSysController.cpp
  NiAnimation/NiGravity.cpp NiAnimation/NiParticleBomb.cpp NiAnimation/NiParticleColorModifier.cpp
  NiAnimation/NiParticleGrowFade.cpp NiAnimation/NiParticleRotation.cpp NiAnimation/NiParticleMeshModifier.cpp
  NiAnimation/NiParticleCollider.cpp NiAnimation/NiPlanarCollider.cpp NiAnimation/NiSphericalCollider.cpp
  # start-up registration
  NiAnimation/NiAnimationRegistration.cpp
  )
target_link_libraries(zm_nianimation PUBLIC zm_nimain)

zm_test_program(zm_nianimation_tests zm_nianimation
  tests/NiAnimation/NiKeyTestSupport.cpp
  tests/NiAnimation/NiKeyTableTest.cpp tests/NiAnimation/NiKeyLookupTest.cpp
  tests/NiAnimation/NiFloatKeyTest.cpp tests/NiAnimation/NiPosKeyTest.cpp tests/NiAnimation/NiRotKeyTest.cpp
  tests/NiAnimation/NiEulerKeyTest.cpp tests/NiAnimation/NiKeyRangeTest.cpp
  tests/NiAnimation/NiKeyDataTest.cpp tests/NiAnimation/NiControllerTest.cpp
  tests/NiAnimation/NiTextKeyTest.cpp tests/NiAnimation/NiAnimatedSceneTest.cpp
  # property and geometry controllers
  tests/NiAnimation/NiPropertyControllerTest.cpp tests/NiAnimation/NiMorphTest.cpp tests/NiAnimation/NiLookAtTest.cpp
  tests/NiAnimation/NiAnimatedShapeSceneTest.cpp tests/NiMain/NiDrawTestObjects.cpp tests/NiMain/NiSceneTestObjects.cpp
  # paths, bone levels, sequences and keyframe managers
  tests/NiAnimation/NiPathControllerTest.cpp tests/NiAnimation/NiBoneLODControllerTest.cpp
  tests/NiAnimation/NiSequenceTestSupport.cpp tests/NiAnimation/NiSequenceTest.cpp
  tests/NiAnimation/NiSequencePlaybackTest.cpp
  # particle systems
  tests/NiAnimation/NiParticleSystemTest.cpp tests/NiAnimation/NiParticleModifiersTest.cpp
  )

file(GLOB ZM_NIANIMATION_BENCH CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/NiAnimation/*.cpp)
zm_bench_program(zm_nianimation_bench zm_nianimation ${ZM_NIANIMATION_BENCH})
