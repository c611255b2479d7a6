#include "game/HUD/ZMInRaceGUIRegistration.h"

#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/cars/zmcar.h"

// The race GUI root whose id is the car's gets the event; it has no
// handling of its own for it (its event target may).
void ZMHandLapToRaceGUIRoot(CZMCar* car) {
  if (car == nullptr || CZMGUIRootHUD::ms_classId == 0) return;
  CMAVOKel* root = CMAVOKelRegistrationManager::Get()->FindById(car->id, CZMGUIRootHUD::ms_classId, 1);
  if (root == nullptr) return;
  CMAVOGeneralEvent event(CZMCar::EventLapCompleted());
  root->OnEvent(&event);
}

void ZMRegisterInRaceGUIClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMGUIRootHUD>(registry, "CZMGUIRootHUD");
  MAVORegisterClass<CMAVONameEntry>(registry, "CMAVONameEntry");
}
