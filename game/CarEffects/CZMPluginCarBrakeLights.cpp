#include "game/CarEffects/CZMPluginCarBrakeLights.h"

#include "NiMain/NiNode.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/cars/zmcar.h"

MAVO_DEFINE_CREATE(CZMPluginCarBrakeLights)

void CZMPluginCarBrakeLights::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

CZMPluginCarBrakeLights::CZMPluginCarBrakeLights(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMPluginCarBrakeLights::~CZMPluginCarBrakeLights() {
  brakeLightOn = nullptr;
  brakeLightOff = nullptr;
  headlights = nullptr;
}

bool CZMPluginCarBrakeLights::FindParts() {
  CZMCar* car = ZMEffectCar(this);
  if (car == nullptr) return false;
  CMAVOKel* shell = car->FindChildByName(CMAVOString("shell"));
  if (shell == nullptr) return false;
  CMAVOKel* lod = shell->FindChildByName(CMAVOString("lodshell02"));
  // The model lies beside the node of "lodshell02": it must be a world
  // object whose node hangs somewhere.
  if (lod == nullptr || !lod->IsA(CMAVOKelGame::ms_classId)) return false;
  NiAVObject* lodNode = static_cast<CMAVOKelGame*>(lod)->GetNode();
  NiNode* model = lodNode != nullptr ? lodNode->GetParent() : nullptr;
  if (model == nullptr) return false;
  NiAVObject* matt = model->FindObjectByName("matt");
  if (matt == nullptr) return false;
  headlights = matt->FindObjectByName("headlights");
  brakeLightOn = matt->FindObjectByName("brakelighton");
  if (brakeLightOn == nullptr) return false;
  brakeLightOff = matt->FindObjectByName("brakelightoff");
  if (brakeLightOff == nullptr) return false;
  found = true;
  return true;
}

int CZMPluginCarBrakeLights::PreStage1(u32 phase) {
  // 1. Only the countdown and the race (the pause keeps what was shown).
  if (phase == CZMContextGame::StatePaused() ||
      (phase != CZMContextGame::StateRacing() && phase != CZMContextGame::StateCountdown())) {
    return MAVO_STAGE_CONTINUE;
  }
  CZMCar* car = ZMEffectCar(this);
  if (car == nullptr) return MAVO_STAGE_DELETE;
  // 2. The parts, once.
  if (!found && !FindParts()) return MAVO_STAGE_DELETE;
  // 3. Driving while the throttle holds or rises above 0, braking else.
  const f32 t = car->throttle;
  const bool driving = t >= lastThrottle && t > 0.0f;
  brakeLightOn->SetAppCulled(driving);
  brakeLightOff->SetAppCulled(!driving);
  lastThrottle = t;
  // 4. The headlights go out in the air.
  if (headlights != nullptr) headlights->SetAppCulled(car->heightAboveTrack > kHeadlightHeight);
  return MAVO_STAGE_CONTINUE;
}
