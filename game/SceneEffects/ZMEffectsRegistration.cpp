#include "game/SceneEffects/ZMEffectsRegistration.h"

#include "NiMain/NiDirectionalLight.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/Game/MAVOGameTriangleSys.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Lights/CMAVOAmbientLight.h"
#include "game/Lights/CMAVODirectionalLight.h"
#include "game/Lights/CMAVOLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/Lights/CMAVOSpotLight.h"
#include "game/Race/ZMContextGame.h"
#include "game/SceneEffects/CZMPluginScreenCarPosition.h"
#include "game/SceneEffects/ZMDistanceAffectPoly.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/SceneEffects/ZMExpandingBillBoard.h"
#include "game/SceneEffects/ZMFog.h"
#include "game/SceneEffects/ZMLensFlare.h"
#include "game/SceneEffects/ZMPVSSpace.h"
#include "game/SceneEffects/ZMPluginPVS.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"

namespace {

// Every live light object, in instance order, as the placed pieces see it.
void ForEachLight(void (*visit)(const ZMSceneLight& light, void* context), void* context) {
  CMAVOKelInstanceIterator lights(CMAVOLight::ms_classId, 1);
  while (CMAVOKel* object = lights.Next()) {
    NiLight* node = static_cast<CMAVOLight*>(object)->GetLight();
    ZMSceneLight light;
    light.light = node;
    if (auto* point = NiKindCast<NiPointLight>(node)) {
      light.kind = ZMSceneLight::kPoint;
      light.linear = point->GetLinearAttenuation();
      light.quadratic = point->GetQuadraticAttenuation();
    } else if (NiKindCast<NiDirectionalLight>(node) != nullptr) {
      light.kind = ZMSceneLight::kDirectional;
    }
    if (node != nullptr) light.translation = node->GetTranslate();
    visit(light, context);
  }
}

// The first room fog; without a fog box its corners are (0, 0, 0), so no
// piece is fogged.
int FirstFog(ZMRoomFog* out) {
  CMAVOKel* object = CMAVOKelRegistrationManager::Get()->FindFirst(ZMFog::ms_classId, 1);
  if (object == nullptr) return 0;
  const auto* fog = static_cast<ZMFog*>(object);
  *out = ZMRoomFog();
  out->effect = fog->fogEffect;
  if (fog->fogBox != nullptr) {
    out->centre = fog->fogBox->GetWorldBound().m_kCenter;
    out->lower = fog->lower;
    out->upper = fog->upper;
  }
  return 1;
}

// The spaces (exactly that class) whose box was built, with their grouping
// nodes.
void ForEachSpace(void (*visit)(const ZMVisibilitySpace& space, void* context), void* context) {
  CMAVOKelInstanceIterator spaces(ZMPVSSpace::ms_classId, 0);
  while (CMAVOKel* object = spaces.Next()) {
    auto* space = static_cast<ZMPVSSpace*>(object);
    if (space->groupNode == nullptr) continue;
    ZMVisibilitySpace entry;
    entry.lower = space->lower;
    entry.upper = space->upper;
    entry.node = space->groupNode;
    visit(entry, context);
  }
}

}  // namespace

void ZMRegisterEffectsClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOLight::RegisterWords();
  CMAVOPointLight::RegisterWords();
  ZMPVSSpace::RegisterWords();
  ZMFog::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOLight>(registry, "CMAVOLight");
  MAVORegisterClass<CMAVOAmbientLight>(registry, "CMAVOAmbientLight");
  MAVORegisterClass<CMAVODirectionalLight>(registry, "CMAVODirectionalLight");
  MAVORegisterClass<CMAVOPointLight>(registry, "CMAVOPointLight");
  MAVORegisterClass<CMAVOSpotLight>(registry, "CMAVOSpotLight");
  MAVORegisterClass<ZMPVSSpace>(registry, "ZMPVSSpace");
  MAVORegisterClass<ZMPluginPVS>(registry, "ZMPluginPVS");
  MAVORegisterClass<ZMFog>(registry, "ZMFog");

  ZMGetTrackPieceInstanceHooks().forEachLight = ForEachLight;
  ZMGetTrackPieceInstanceHooks().firstFog = FirstFog;
  ZMGetTrackManagerHooks().forEachSpace = ForEachSpace;
}

// The car's trail: its first triangle emitter gets the ejection time (0
// stops the ribbon at a crash, a long time restarts it at a re-slot).
void ZMCarTrailEjection(CZMCar* car, f32 time) {
  CMAVOKel* trail =
      CMAVOGameTriangleEmitter::ms_classId != 0 ? car->FindChildByClass(CMAVOGameTriangleEmitter::ms_classId) : nullptr;
  if (trail != nullptr) static_cast<CMAVOGameTriangleEmitter*>(trail)->SetEjectionLeft(time);
}

// A hard landing: the car's first ray emitter (the effects' spark emitters
// count) ejects for a tenth of a second. Taken only as a game particle
// emitter: the barge emitter counts as a ray emitter without being one.
void ZMCarLandingDust(CZMCar* car) {
  CMAVOKel* dust =
      CMAVOParticleEmitterRay::ms_classId != 0 ? car->FindChildByClass(CMAVOParticleEmitterRay::ms_classId) : nullptr;
  if (dust != nullptr) static_cast<CAMAVOGameParticleEmitter*>(dust)->SetEjectionLeft(0.1f);
}

// The car calls its trail and landing dust itself, so nothing is left to
// register; the entry keeps its place in the table.
void ZMRegisterParticleEffects() {}

void ZMRegisterSceneEffectClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<ZMEffectsUpdate>(registry, "ZMEffectsUpdate");
  MAVORegisterClass<ZMExpandingBillBoard>(registry, "ZMExpandingBillBoard");
  // The lens flare, the place indicator over the car ahead and the
  // distance-faded polygon.
  CZMPluginScreenCarPosition::RegisterWords();
  ZMDistanceAffectPoly::RegisterWords();
  MAVORegisterClass<ZMLensFlare>(registry, "ZMLensFlare");
  MAVORegisterClass<CZMPluginScreenCarPosition>(registry, "CZMPluginScreenCarPosition");
  MAVORegisterClass<ZMDistanceAffectPoly>(registry, "ZMDistanceAffectPoly");
}
