/*
 * Registers the track edit plugin's class with the registration manager; a static flag makes
 * repeated calls harmless.
 */
#include "game/TrackEdit/ZMEditorRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

void ZMRegisterEditorClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  MAVORegisterClass<BodgeTrackEditPlugin>(CMAVOKelRegistrationManager::Get(), "BodgeTrackEditPlugin");
}
