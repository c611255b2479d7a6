#include "game/CarEffects/ZMCarEffectsRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/CZMPluginCarShadowPoly.h"
#include "game/CarEffects/CZMPluginCarSpark.h"
#include "game/CarEffects/CZMPluginTrail.h"
#include "game/CarEffects/CZMSmokingWheels.h"
#include "game/cars/zmcar.h"

namespace {

// The state word of a shadow or spark plug-in: its active flag.
void SetEffectsState(CMAVOKel* plugin, s32 value) {
  if (plugin == nullptr) return;
  if (plugin->IsA(CZMPluginCarShadowPoly::ms_classId)) {
    static_cast<CZMPluginCarShadowPoly*>(plugin)->active = value != 0;
  } else if (plugin->IsA(CZMPluginCarSpark::ms_classId)) {
    static_cast<CZMPluginCarSpark*>(plugin)->active = value != 0;
  }
}

}  // namespace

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
  ZMCarHooks& hooks = ZMGetCarHooks();
  hooks.shadowPluginClassId = CZMPluginCarShadowPoly::ms_classId;
  hooks.sparkPluginClassId = CZMPluginCarSpark::ms_classId;
  hooks.setEffectsState = SetEffectsState;
  // The trail system naming and the wheel smoke.
  CZMPluginTrail::RegisterWords();
  CZMSmokingWheels::RegisterWords();
  CZMPluginTrail::ms_classId =
      registry->Register("CZMPluginTrail", CZMPluginTrail::Create, CZMPluginTrail::InitScript, 0);
  CZMSmokingWheels::ms_classId =
      registry->Register("CZMSmokingWheels", CZMSmokingWheels::Create, CZMSmokingWheels::InitScript, 0);
}
