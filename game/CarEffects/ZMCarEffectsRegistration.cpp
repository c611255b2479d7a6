#include "game/CarEffects/ZMCarEffectsRegistration.h"

#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/CZMCarPluginLightEffect.h"
#include "game/CarEffects/CZMParticleEmitter.h"
#include "game/CarEffects/CZMPluginCarBrakeLights.h"
#include "game/CarEffects/CZMPluginCarShadowPoly.h"
#include "game/CarEffects/CZMPluginCarSpark.h"
#include "game/CarEffects/CZMPluginCarWarning.h"
#include "game/CarEffects/CZMPluginPlayerID.h"
#include "game/CarEffects/CZMPluginProximityAlarm.h"
#include "game/CarEffects/CZMPluginTrail.h"
#include "game/CarEffects/CZMSmokingWheels.h"
#include "game/CarEffects/ZMPluginCarShield.h"
#include "game/cars/zmcar.h"

// A barge: the car's barge emitter (its child of exactly that class) moves
// to the point in car space and ejects for the time.
void ZMCarBargeSparks(CZMCar* car, const NiPoint3& at, f32 time) {
  CMAVOKel* child =
      CZMParticleEmitter::ms_classId != 0 ? car->FindChildByClassId(CZMParticleEmitter::ms_classId) : nullptr;
  if (child == nullptr) return;
  auto* emitter = static_cast<CZMParticleEmitter*>(child);
  if (NiAVObject* node = emitter->GetNode()) node->SetTranslate(at);
  emitter->StampFrame();
  emitter->SetEjectionLeft(time);
}

// A barge: the car's barge light moves to the point in car space and is
// triggered; frames above 0 first become its restart value and countdown.
void ZMCarBargeLight(CZMCar* car, const NiPoint3& at, s32 frames) {
  CMAVOKel* child =
      CZMCarPluginLightEffect::ms_classId != 0 ? car->FindChildByClassId(CZMCarPluginLightEffect::ms_classId) : nullptr;
  if (child == nullptr) return;
  auto* effect = static_cast<CZMCarPluginLightEffect*>(child);
  if (effect->light != nullptr) effect->light->SetTranslate(at);
  if (frames > 0) {
    effect->restartValue = static_cast<f32>(frames);
    effect->countdown = static_cast<f32>(frames);
  }
  effect->Trigger();
}

void ZMRegisterCarEffectClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPluginCarShadowPoly::RegisterWords();
  CZMPluginCarSpark::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMPluginCarShadowPoly::ms_classId = registry->Register("CZMPluginCarShadowPoly", CZMPluginCarShadowPoly::Create,
                                                          CZMPluginCarShadowPoly::InitScript, 0);
  CZMPluginCarSpark::ms_classId =
      registry->Register("CZMPluginCarSpark", CZMPluginCarSpark::Create, CZMPluginCarSpark::InitScript, 0);

  // The barge light and emitter, the brake lights and the shield.
  CZMCarPluginLightEffect::RegisterWords();
  CZMParticleEmitter::RegisterWords();
  ZMPluginCarShield::RegisterWords();
  CZMCarPluginLightEffect::ms_classId = registry->Register("CZMCarPluginLightEffect", CZMCarPluginLightEffect::Create,
                                                           CZMCarPluginLightEffect::InitScript, 0);
  CZMParticleEmitter::ms_classId =
      registry->Register("CZMParticleEmitter", CZMParticleEmitter::Create, CZMParticleEmitter::InitScript, 0);
  CZMPluginCarBrakeLights::ms_classId = registry->Register("CZMPluginCarBrakeLights", CZMPluginCarBrakeLights::Create,
                                                           CZMPluginCarBrakeLights::InitScript, 0);
  ZMPluginCarShield::ms_classId =
      registry->Register("ZMPluginCarShield", ZMPluginCarShield::Create, ZMPluginCarShield::InitScript, 0);

  // The trail system naming and the wheel smoke.
  CZMPluginTrail::RegisterWords();
  CZMSmokingWheels::RegisterWords();
  CZMPluginTrail::ms_classId =
      registry->Register("CZMPluginTrail", CZMPluginTrail::Create, CZMPluginTrail::InitScript, 0);
  CZMSmokingWheels::ms_classId =
      registry->Register("CZMSmokingWheels", CZMSmokingWheels::Create, CZMSmokingWheels::InitScript, 0);

  // The signs over the players' cars: the proximity alarm, the sliding
  // warning and the player identification.
  CZMPluginProximityAlarm::RegisterWords();
  CZMPluginCarWarning::RegisterWords();
  CZMPluginPlayerID::RegisterWords();
  CZMPluginProximityAlarm::ms_classId = registry->Register("CZMPluginProximityAlarm", CZMPluginProximityAlarm::Create,
                                                           CZMPluginProximityAlarm::InitScript, 0);
  CZMPluginCarWarning::ms_classId =
      registry->Register("CZMPluginCarWarning", CZMPluginCarWarning::Create, CZMPluginCarWarning::InitScript, 0);
  CZMPluginPlayerID::ms_classId =
      registry->Register("CZMPluginPlayerID", CZMPluginPlayerID::Create, CZMPluginPlayerID::InitScript, 0);
}
