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
  CZMTrackPiece::ms_classId = registry->Register("CZMTrackPiece", CZMTrackPiece::Create, CZMTrackPiece::InitScript, 0);
  CZMTrackLaneLinkList::ms_classId =
      registry->Register("CZMTrackLaneLinkList", CZMTrackLaneLinkList::Create, CZMTrackLaneLinkList::InitScript, 0);
  CZMTrackPieceInstance::ms_classId =
      registry->Register("CZMTrackPieceInstance", CZMTrackPieceInstance::Create, CZMTrackPieceInstance::InitScript, 0);
  CZMChangeLaneAttributeEventDispatcher::ms_classId =
      registry->Register("CZMChangeLaneAttributeEventDispatcher", CZMChangeLaneAttributeEventDispatcher::Create,
                         CZMChangeLaneAttributeEventDispatcher::InitScript, 0);
  CZMTrackManager::ms_classId =
      registry->Register("CZMTrackManager", CZMTrackManager::Create, CZMTrackManager::InitScript, 0);
  CZMTrackObject::ms_classId =
      registry->Register("CZMTrackObject", CZMTrackObject::Create, CZMTrackObject::InitScript, 0);
  CZMCar::ms_classId = registry->Register("CZMCar", CZMCar::Create, CZMCar::InitScript, 0);
  CZMPickUpGlobalSetup::ms_classId =
      registry->Register("CZMPickUpGlobalSetup", CZMPickUpGlobalSetup::Create, CZMPickUpGlobalSetup::InitScript, 0);
  CZMPluginCarAI::ms_classId =
      registry->Register("CZMPluginCarAI", CZMPluginCarAI::Create, CZMPluginCarAI::InitScript, 0);
  CZMPluginCarPCont::ms_classId =
      registry->Register("CZMPluginCarPCont", CZMPluginCarPCont::Create, CZMPluginCarPCont::InitScript, 0);
  CZMPluginCarRecorder::ms_classId =
      registry->Register("CZMPluginCarRecorder", CZMPluginCarRecorder::Create, CZMPluginCarRecorder::InitScript, 0);
}

void ZMRegisterPickUpClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPickUp::RegisterWords();
  CZMPickUp::ms_classId =
      CMAVOKelRegistrationManager::Get()->Register("CZMPickUp", CZMPickUp::Create, CZMPickUp::InitScript, 0);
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
  CZMCharge::ms_classId = registry->Register("CZMCharge", CZMCharge::Create, CZMCharge::InitScript, 0);
  CZMChargeTrail::ms_classId =
      registry->Register("CZMChargeTrail", CZMChargeTrail::Create, CZMChargeTrail::InitScript, 0);
  CZMMine::ms_classId = registry->Register("CZMMine", CZMMine::Create, CZMMine::InitScript, 0);
  // Charges do not take the lights of the pieces they fly over.
  CZMTrackObject::ms_chargeClassId = CZMCharge::ms_classId;
}
