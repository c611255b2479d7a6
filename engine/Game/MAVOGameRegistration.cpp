#include "engine/Game/MAVOGameRegistration.h"

#include "engine/Game/MAVOGameLOD.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterGameClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelGame::RegisterWords();
  CMAVOGameLOD::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOKelGame::ms_classId = registry->Register("CMAVOKelGame", CMAVOKelGame::Create, CMAVOKelGame::InitScript, 0);
  CMAVOGameWorld::ms_classId =
      registry->Register("CMAVOGameWorld", CMAVOGameWorld::Create, CMAVOGameWorld::InitScript, 0);
  CMAVOGameLOD::ms_classId = registry->Register("CMAVOGameLOD", CMAVOGameLOD::Create, CMAVOGameLOD::InitScript, 0);
}
