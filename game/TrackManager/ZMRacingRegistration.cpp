/*
 * Enters the racing classes in the engine's class registry in three separate steps: track and car
 * classes, pick-ups, then charges with their trails and mines. Each step works once per process,
 * behind a flag of its own, and calls the keyword registrations before it registers the classes.
 * The last two steps finish by copying a class id into a shared variable; the track manager reads
 * the pick-up one to pick out its children.
 */
#include "game/TrackManager/ZMRacingRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/TrackManager/CZMTrackLaneLinkList.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"

void ZMRegisterRacingClasses() {
  // Set before the work starts, so a repeated call, even one made during it, returns at once.
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMTrackPiece::RegisterWords();
  CZMTrackLaneLinkList::RegisterWords();
  CZMTrackPieceInstance::RegisterWords();
  CZMChangeLaneAttributeEventDispatcher::RegisterWords();
  CZMTrackObject::RegisterWords();
  CZMCar::RegisterWords();
  CZMPickUpGlobalSetup::RegisterWords();
  CZMPluginCarAI::RegisterWords();
  CZMPluginCarPCont::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMTrackPiece>(registry, "CZMTrackPiece");
  MAVORegisterClass<CZMTrackLaneLinkList>(registry, "CZMTrackLaneLinkList");
  MAVORegisterClass<CZMTrackPieceInstance>(registry, "CZMTrackPieceInstance");
  MAVORegisterClass<CZMChangeLaneAttributeEventDispatcher>(registry, "CZMChangeLaneAttributeEventDispatcher");
  // This class and CZMPluginCarRecorder have no RegisterWords call above.
  MAVORegisterClass<CZMTrackManager>(registry, "CZMTrackManager");
  MAVORegisterClass<CZMTrackObject>(registry, "CZMTrackObject");
  MAVORegisterClass<CZMCar>(registry, "CZMCar");
  MAVORegisterClass<CZMPickUpGlobalSetup>(registry, "CZMPickUpGlobalSetup");
  MAVORegisterClass<CZMPluginCarAI>(registry, "CZMPluginCarAI");
  MAVORegisterClass<CZMPluginCarPCont>(registry, "CZMPluginCarPCont");
  MAVORegisterClass<CZMPluginCarRecorder>(registry, "CZMPluginCarRecorder");
}

// Until this has run, ZMPickUpClassId() is 0 and the track manager's WriteScript and ClearTrack
// pass over pick-ups.
void ZMRegisterPickUpClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPickUp::RegisterWords();
  // Has to precede the copy below, which is taken once and does not follow later changes to
  // ms_classId.
  MAVORegisterClass<CZMPickUp>(CMAVOKelRegistrationManager::Get(), "CZMPickUp");
  // The track manager writes and clears them with the pieces.
  ZMPickUpClassId() = CZMPickUp::ms_classId;
}

void ZMRegisterChargeClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMCharge::RegisterWords();
  CZMMine::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMCharge>(registry, "CZMCharge");
  MAVORegisterClass<CZMChargeTrail>(registry, "CZMChargeTrail");
  // Registered before its neighbour CZMCharge's id is published, so that the hand-over stays the
  // last step.
  MAVORegisterClass<CZMMine>(registry, "CZMMine");
  // Charges do not take the lights of the pieces they fly over.
  CZMTrackObject::ms_chargeClassId = CZMCharge::ms_classId;
}
