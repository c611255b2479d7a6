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
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMConsole::RegisterWords();
  CZMPluginCamera::RegisterWords();
  CZMPluginCarFollowCam::RegisterWords();
  CZMGameSubCamera::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMConsole::ms_classId = registry->Register("CZMConsole", CZMConsole::Create, CZMConsole::InitScript, 0);
  CZMConsoleControl::ms_classId =
      registry->Register("CZMConsoleControl", CZMConsoleControl::Create, CZMConsoleControl::InitScript, 0);
  CZMPluginCamera::ms_classId =
      registry->Register("CZMPluginCamera", CZMPluginCamera::Create, CZMPluginCamera::InitScript, 0);
  CZMPluginCameraManager::ms_classId = registry->Register("CZMPluginCameraManager", CZMPluginCameraManager::Create,
                                                          CZMPluginCameraManager::InitScript, 0);
  CZMPluginCarFollowCam::ms_classId =
      registry->Register("CZMPluginCarFollowCam", CZMPluginCarFollowCam::Create, CZMPluginCarFollowCam::InitScript, 0);
  CZMGameSubCamera::ms_classId =
      registry->Register("CZMGameSubCamera", CZMGameSubCamera::Create, CZMGameSubCamera::InitScript, 0);
  CZMCull::ms_classId = registry->Register("CZMCull", CZMCull::Create, CZMCull::InitScript, 0);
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
  CZMCameraKeySet::ms_classId =
      registry->Register("CZMCameraKeySet", CZMCameraKeySet::Create, CZMCameraKeySet::InitScript, 0);
  CZMPluginPreviewCam::ms_classId =
      registry->Register("CZMPluginPreviewCam", CZMPluginPreviewCam::Create, CZMPluginPreviewCam::InitScript, 0);
  CZMPluginCircleCam::ms_classId =
      registry->Register("CZMPluginCircleCam", CZMPluginCircleCam::Create, CZMPluginCircleCam::InitScript, 0);
  CZMPluginCrashCam::ms_classId =
      registry->Register("CZMPluginCrashCam", CZMPluginCrashCam::Create, CZMPluginCrashCam::InitScript, 0);
  CZMPluginFirstPersonCam::ms_classId = registry->Register("CZMPluginFirstPersonCam", CZMPluginFirstPersonCam::Create,
                                                           CZMPluginFirstPersonCam::InitScript, 0);
  CZMPluginLookatCam::ms_classId =
      registry->Register("CZMPluginLookatCam", CZMPluginLookatCam::Create, CZMPluginLookatCam::InitScript, 0);
  CZMPluginReplayCam::ms_classId =
      registry->Register("CZMPluginReplayCam", CZMPluginReplayCam::Create, CZMPluginReplayCam::InitScript, 0);
  CZMPluginFreeFlightCam::ms_classId = registry->Register("CZMPluginFreeFlightCam", CZMPluginFreeFlightCam::Create,
                                                          CZMPluginFreeFlightCam::InitScript, 0);
}
