/*
 * Makes the camera and debug console classes known to the engine in two separate batches. Each
 * batch first sets up script keywords, then adds its classes by name to the shared registration
 * manager. A static flag per function makes repeated calls harmless, and neither function calls
 * the other, so the caller decides when each batch runs.
 */
#include "game/Camera/ZMCameraRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/Camera/CZMPluginCamera.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Camera/CZMPluginCarFollowCam.h"
#include "game/Camera/CZMPluginCircleCam.h"
#include "game/Camera/CZMPluginCrashCam.h"
#include "game/Camera/CZMPluginFirstPersonCam.h"
#include "game/Camera/CZMPluginFreeFlightCam.h"
#include "game/Camera/CZMPluginLookatCam.h"
#include "game/Camera/CZMPluginPreviewCam.h"
#include "game/Camera/CZMPluginReplayCam.h"
#include "game/Camera/ZMConsole.h"
#include "game/Race/ZMContextGame.h"

void ZMRegisterCameraClasses() {
  // The flag is set before any work is done, so a second call returns at once and no class is
  // registered twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Keywords go first: CZMConsole::RegisterWords fills the method table that its InitScript passes
  // to the script system.
  CZMConsole::RegisterWords();
  CZMPluginCamera::RegisterWords();
  CZMPluginCarFollowCam::RegisterWords();
  CZMGameSubCamera::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMConsole>(registry, "CZMConsole");
  // The control has no keywords, since its InitScript passes a null table, so there is no
  // RegisterWords call for it above.
  MAVORegisterClass<CZMConsoleControl>(registry, "CZMConsoleControl");
  MAVORegisterClass<CZMPluginCamera>(registry, "CZMPluginCamera");
  MAVORegisterClass<CZMPluginCameraManager>(registry, "CZMPluginCameraManager");
  MAVORegisterClass<CZMPluginCarFollowCam>(registry, "CZMPluginCarFollowCam");
  MAVORegisterClass<CZMGameSubCamera>(registry, "CZMGameSubCamera");
  MAVORegisterClass<CZMCull>(registry, "CZMCull");
}

void ZMRegisterRaceCameraClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMCameraKeySet::RegisterWords();
  CZMPluginCircleCam::RegisterWords();
  CZMPluginFirstPersonCam::RegisterWords();
  CZMPluginLookatCam::RegisterWords();
  CZMPluginReplayCam::RegisterWords();
  CZMPluginFreeFlightCam::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Class ids depend on the order of registration, so a new class belongs at the end of this list.
  MAVORegisterClass<CZMCameraKeySet>(registry, "CZMCameraKeySet");
  MAVORegisterClass<CZMPluginPreviewCam>(registry, "CZMPluginPreviewCam");
  MAVORegisterClass<CZMPluginCircleCam>(registry, "CZMPluginCircleCam");
  MAVORegisterClass<CZMPluginCrashCam>(registry, "CZMPluginCrashCam");
  MAVORegisterClass<CZMPluginFirstPersonCam>(registry, "CZMPluginFirstPersonCam");
  MAVORegisterClass<CZMPluginLookatCam>(registry, "CZMPluginLookatCam");
  MAVORegisterClass<CZMPluginReplayCam>(registry, "CZMPluginReplayCam");
  MAVORegisterClass<CZMPluginFreeFlightCam>(registry, "CZMPluginFreeFlightCam");
}
