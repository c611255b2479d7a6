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
  MAVORegisterClass<CZMPluginCarShadowPoly>(registry, "CZMPluginCarShadowPoly");
  MAVORegisterClass<CZMPluginCarSpark>(registry, "CZMPluginCarSpark");

  // The barge light and emitter, the brake lights and the shield.
  CZMCarPluginLightEffect::RegisterWords();
  CZMParticleEmitter::RegisterWords();
  ZMPluginCarShield::RegisterWords();
  MAVORegisterClass<CZMCarPluginLightEffect>(registry, "CZMCarPluginLightEffect");
  MAVORegisterClass<CZMParticleEmitter>(registry, "CZMParticleEmitter");
  MAVORegisterClass<CZMPluginCarBrakeLights>(registry, "CZMPluginCarBrakeLights");
  MAVORegisterClass<ZMPluginCarShield>(registry, "ZMPluginCarShield");

  // The trail system naming and the wheel smoke.
  CZMPluginTrail::RegisterWords();
  CZMSmokingWheels::RegisterWords();
  MAVORegisterClass<CZMPluginTrail>(registry, "CZMPluginTrail");
  MAVORegisterClass<CZMSmokingWheels>(registry, "CZMSmokingWheels");

  // The signs over the players' cars: the proximity alarm, the sliding
  // warning and the player identification.
  CZMPluginProximityAlarm::RegisterWords();
  CZMPluginCarWarning::RegisterWords();
  CZMPluginPlayerID::RegisterWords();
  MAVORegisterClass<CZMPluginProximityAlarm>(registry, "CZMPluginProximityAlarm");
  MAVORegisterClass<CZMPluginCarWarning>(registry, "CZMPluginCarWarning");
  MAVORegisterClass<CZMPluginPlayerID>(registry, "CZMPluginPlayerID");
}
