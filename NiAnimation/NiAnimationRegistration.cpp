/*
 * Prepares the animation library for reading model files in two steps. First the key classes enter
 * their handlers in the shared function tables, which are indexed by key content and key type.
 * Then the stream's loader registry gets a creation function for each class name listed. The
 * tables come first because code that works on key arrays reaches the key classes only through
 * them.
 */
#include "NiAnimation/NiAnimationRegistration.h"

#include "NiAnimation/NiAlphaController.h"
#include "NiAnimation/NiBezFloatKey.h"
#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiBoneLODController.h"
#include "NiAnimation/NiColorData.h"
#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiFlipController.h"
#include "NiAnimation/NiFloatData.h"
#include "NiAnimation/NiGeomMorpherController.h"
#include "NiAnimation/NiGravity.h"
#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiKeyframeData.h"
#include "NiAnimation/NiKeyframeManager.h"
#include "NiAnimation/NiLightColorController.h"
#include "NiAnimation/NiLinFloatKey.h"
#include "NiAnimation/NiLookAtController.h"
#include "NiAnimation/NiMaterialColorController.h"
#include "NiAnimation/NiMorphData.h"
#include "NiAnimation/NiPSysController.h"
#include "NiAnimation/NiParticleBomb.h"
#include "NiAnimation/NiParticleColorModifier.h"
#include "NiAnimation/NiParticleGrowFade.h"
#include "NiAnimation/NiParticleMeshModifier.h"
#include "NiAnimation/NiParticleRotation.h"
#include "NiAnimation/NiPathController.h"
#include "NiAnimation/NiPlanarCollider.h"
#include "NiAnimation/NiPosData.h"
#include "NiAnimation/NiRollController.h"
#include "NiAnimation/NiSequence.h"
#include "NiAnimation/NiSphericalCollider.h"
#include "NiAnimation/NiTCBFloatKey.h"
#include "NiAnimation/NiTCBPosKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "NiAnimation/NiTextKeyExtraData.h"
#include "NiAnimation/NiUVController.h"
#include "NiAnimation/NiUVData.h"
#include "NiAnimation/NiVisController.h"
#include "NiAnimation/NiVisData.h"
#include "NiMain/NiStream.h"

// A class added to the library needs its include above and an entry here, in the block that fits
// it: key classes with the first calls, streamable classes with the loaders.
void NiRegisterAnimationClasses() {
  // A key class left out of this block would not be reported. ExtractRange and InsertRangeEnds
  // take a null table entry as an unsupported kind of key and return without doing their work.
  NiFloatContentKey::RegisterFunctions();
  NiLinFloatKey::RegisterFunctions();
  NiBezFloatKey::RegisterFunctions();
  NiTCBFloatKey::RegisterFunctions();
  NiPosContentKey::RegisterFunctions();
  NiLinPosKey::RegisterFunctions();
  NiBezPosKey::RegisterFunctions();
  NiTCBPosKey::RegisterFunctions();
  NiRotContentKey::RegisterFunctions();
  NiLinRotKey::RegisterFunctions();
  NiBezRotKey::RegisterFunctions();
  NiTCBRotKey::RegisterFunctions();
  // Euler keys keep their axes as float tracks and send them through the float rows in range
  // editing, so they need the float key classes registered as well.
  NiEulerRotKey::RegisterFunctions();
  NiColorContentKey::RegisterFunctions();
  NiLinColorKey::RegisterFunctions();

  // Each entry pairs a name with the address of a creation function. Nothing is created at this
  // point; an object is made only when the function is called.
  NiStream::AddLoader("NiFloatData", NiFloatData::Create);
  NiStream::AddLoader("NiPosData", NiPosData::Create);
  NiStream::AddLoader("NiColorData", NiColorData::Create);
  NiStream::AddLoader("NiKeyframeData", NiKeyframeData::Create);
  NiStream::AddLoader("NiUVData", NiUVData::Create);
  NiStream::AddLoader("NiVisData", NiVisData::Create);
  NiStream::AddLoader("NiAlphaController", NiAlphaController::Create);
  NiStream::AddLoader("NiRollController", NiRollController::Create);
  NiStream::AddLoader("NiKeyframeController", NiKeyframeController::Create);
  NiStream::AddLoader("NiVisController", NiVisController::Create);
  NiStream::AddLoader("NiTextKeyExtraData", NiTextKeyExtraData::Create);

  NiStream::AddLoader("NiLightColorController", NiLightColorController::Create);
  NiStream::AddLoader("NiMaterialColorController", NiMaterialColorController::Create);
  NiStream::AddLoader("NiUVController", NiUVController::Create);
  NiStream::AddLoader("NiFlipController", NiFlipController::Create);
  NiStream::AddLoader("NiLookAtController", NiLookAtController::Create);
  NiStream::AddLoader("NiMorphData", NiMorphData::Create);
  NiStream::AddLoader("NiGeomMorpherController", NiGeomMorpherController::Create);
  NiStream::AddLoader("NiPathController", NiPathController::Create);
  NiStream::AddLoader("NiBoneLODController", NiBoneLODController::Create);
  NiStream::AddLoader("NiSequence", NiSequence::Create);
  // No include above bears this class's name, so its declaration has to come in through one of the
  // other headers. Keep that in mind before removing an include that seems to have no use here.
  NiStream::AddLoader("NiSequenceStreamHelper", NiSequenceStreamHelper::Create);
  NiStream::AddLoader("NiKeyframeManager", NiKeyframeManager::Create);
  // The same holds for this class: the includes above have no header of its name.
  NiStream::AddLoader("NiParticleSystemController", NiParticleSystemController::Create);
  NiStream::AddLoader("NiGravity", NiGravity::Create);
  NiStream::AddLoader("NiParticleBomb", NiParticleBomb::Create);
  NiStream::AddLoader("NiParticleColorModifier", NiParticleColorModifier::Create);
  NiStream::AddLoader("NiParticleGrowFade", NiParticleGrowFade::Create);
  NiStream::AddLoader("NiParticleRotation", NiParticleRotation::Create);
  NiStream::AddLoader("NiParticleMeshModifier", NiParticleMeshModifier::Create);
  NiStream::AddLoader("NiPlanarCollider", NiPlanarCollider::Create);
  NiStream::AddLoader("NiSphericalCollider", NiSphericalCollider::Create);
}
