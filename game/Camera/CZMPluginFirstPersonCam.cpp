/*
 * Rides with a car and looks out along its forward axis. Update runs the base's camera step when
 * there is a car; GetPosition places the eye, and GetLookPoint builds on it to find a point one
 * unit ahead. BuildLookFrame takes its up from the track rather than from the car.
 */
#include "game/Camera/CZMPluginFirstPersonCam.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"

namespace {

constexpr MAVOScriptKeyword kFirstPersonKeywords[] = {
    {"height", CZMPluginFirstPersonCam::ScriptHeight},
};
MAVOKelScriptMethod s_firstPersonMethods[std::size(kFirstPersonKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginFirstPersonCam)

void CZMPluginFirstPersonCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_firstPersonMethods);
}

void CZMPluginFirstPersonCam::RegisterWords() {
  // Guards the shared keyword table against being filled again by a later call.
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_firstPersonMethods, kFirstPersonKeywords);
}

CZMPluginFirstPersonCam::CZMPluginFirstPersonCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

int CZMPluginFirstPersonCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (GetTargetCar() != nullptr) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

// Height and targetOffset are both measured in the car's frame, so they tilt with it. With height
// 5 and targetOffset (0, 1, 0) the eye sits 5 above and 1 ahead of the car's position.
void CZMPluginFirstPersonCam::GetPosition(NiPoint3* result) {
  const NiMatrix3 carRotation = GetTargetRotation();
  GetTargetPosition(result);
  *result += carRotation.GetColumn(2) * height + carRotation.TimesVector(targetOffset);
}

void CZMPluginFirstPersonCam::GetLookPoint(NiPoint3* look) {
  NiMatrix3 turn;
  turn.FromEulerAnglesXYZ(angle.x, angle.y, angle.z);
  // Starting from the eye makes the view direction independent of height and offset. The turn is
  // applied before the car's rotation, so the angles are relative to the car; with all angles 0
  // the view runs straight along its forward axis.
  GetPosition(look);
  *look += (GetTargetRotation() * turn).TimesVector(NiPoint3(0.0f, 1.0f, 0.0f));
}

void CZMPluginFirstPersonCam::BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) {
  CZMCar* car = GetTargetCar();
  CZMTrackPieceInstance* piece = car != nullptr ? car->GetTrackPiece() : nullptr;
  if (piece == nullptr || piece->GetPiece() == nullptr) {
    CZMPluginCamera::BuildLookFrame(from, look, upVector);
    return;
  }
  const ZMSurfacePoint s = piece->GetPiece()->GetLanePointBlended(car->fraction, car->laneCoord);
  // A zero length normalises to the zero vector: no division by 0.
  at = ZMCameraNormalise(look - from);
  // The frame must be computed for this surface point before frameUp is read from the piece.
  piece->ComputeFrameAt(s);
  up = ZMCameraNormalise(piece->frameUp);
  right = ZMCameraNormalise(at.Cross(up));
}

int CZMPluginFirstPersonCam::ScriptHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CZMPluginFirstPersonCam*>(reader->GetCurrentObject())->height = reader->ReadFloat();
  return 1;
}
