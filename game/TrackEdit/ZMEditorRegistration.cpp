#include "game/TrackEdit/ZMEditorRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

void ZMRegisterEditorClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  BodgeTrackEditPlugin::ms_classId = CMAVOKelRegistrationManager::Get()->Register(
      "BodgeTrackEditPlugin", BodgeTrackEditPlugin::Create, BodgeTrackEditPlugin::InitScript, 0);
}
