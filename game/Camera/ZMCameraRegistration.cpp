#include "game/Camera/ZMCameraRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/Camera/CZMPluginCamera.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Camera/CZMPluginCarFollowCam.h"
#include "game/Camera/ZMConsole.h"
#include "game/Race/ZMContextGame.h"

namespace {

int CameraHasPreviewKeys() { return CZMPluginCameraManager::HasPreviewKeys() ? 1 : 0; }
int CameraPreviewFinished() { return static_cast<int>(CZMPluginCameraManager::ms_previewFinished); }

}  // namespace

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
  CZMPluginCameraManager::ms_classId = registry->Register(
      "CZMPluginCameraManager", CZMPluginCameraManager::Create, CZMPluginCameraManager::InitScript, 0);
  CZMPluginCarFollowCam::ms_classId = registry->Register("CZMPluginCarFollowCam", CZMPluginCarFollowCam::Create,
                                                         CZMPluginCarFollowCam::InitScript, 0);
  CZMGameSubCamera::ms_classId =
      registry->Register("CZMGameSubCamera", CZMGameSubCamera::Create, CZMGameSubCamera::InitScript, 0);
  CZMCull::ms_classId = registry->Register("CZMCull", CZMCull::Create, CZMCull::InitScript, 0);
  // The race context asks the cameras about the preview.
  ZMGetRaceHooks().hasPreviewKeys = CameraHasPreviewKeys;
  ZMGetRaceHooks().previewFinished = CameraPreviewFinished;
}
