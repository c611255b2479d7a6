/*
 * Leaves the camera standing where the previous one was and turns it after the car. Activate
 * stores that place in fixedPosition, GetPosition keeps returning it, and only the look point
 * follows the car. PieceUp supplies the track's up for the view axes.
 */
#include "game/Camera/CZMPluginCrashCam.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"

MAVO_DEFINE_CREATE(CZMPluginCrashCam)

void CZMPluginCrashCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, nullptr);
}

CZMPluginCrashCam::CZMPluginCrashCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

int CZMPluginCrashCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (GetTargetCar() != nullptr) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginCrashCam::GetPosition(NiPoint3* result) { *result = fixedPosition; }

void CZMPluginCrashCam::GetLookPoint(NiPoint3* look) {
  // The offset turns with the car, so for a car on its roof the point lies below it.
  GetTargetPosition(look);
  *look += GetTargetRotation().TimesVector(NiPoint3(0.0f, 0.0f, 5.0f));
}

bool CZMPluginCrashCam::PieceUp(const CZMPluginCamera* camera, NiPoint3* pieceUp) {
  CZMCar* car = camera->GetTargetCar();
  CZMTrackPieceInstance* piece = car != nullptr ? car->GetTrackPiece() : nullptr;
  NiAVObject* node = piece != nullptr ? piece->GetNode() : nullptr;
  if (node == nullptr) return false;
  *pieceUp = node->GetRotate().GetColumn(2);
  return true;
}

void CZMPluginCrashCam::BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) {
  // Preset with the given vector because PieceUp writes nothing when it fails; its result can then
  // be ignored.
  NiPoint3 pieceUp = upVector;
  PieceUp(this, &pieceUp);
  CZMPluginCamera::BuildLookFrame(from, look, pieceUp);
}

void CZMPluginCrashCam::Activate(CZMPluginCamera* previous) {
  // Must come before the snap, which would otherwise use the old place. Without a previous camera
  // the last fixedPosition stays.
  if (previous != nullptr) fixedPosition = previous->position;
  CZMPluginCamera::Activate(previous);
  Snap();
}
