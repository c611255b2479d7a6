/*
 * Moves a camera that starts from the target car's place and drifts while it looks at the car.
 * Activate fixes the anchor and the starting offset, and must run before the position is asked
 * for. Update runs the base's camera step when there is a car; GetPosition, GetLookPoint and
 * BuildLookFrame supply the place, the point looked at and the orientation. The drift builds up in
 * the offset, which GetPosition itself changes.
 */
#include "game/Camera/CZMPluginLookatCam.h"

#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCrashCam.h"

namespace {

CZMPluginLookatCam* LookatOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginLookatCam*>(reader->GetCurrentObject());
}

constexpr MAVOScriptKeyword kLookatKeywords[] = {
    {"absvelocity", CZMPluginLookatCam::ScriptAbsVelocity},
    {"velocity", CZMPluginLookatCam::ScriptVelocity},
    {"distance", CZMPluginLookatCam::ScriptDistance},
    {"objectspacedistance", CZMPluginLookatCam::ScriptObjectSpaceDistance},
    {"attach", CZMPluginLookatCam::ScriptAttach},
    {"notarget", CZMPluginLookatCam::ScriptNoTarget},
};
MAVOKelScriptMethod s_lookatMethods[std::size(kLookatKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginLookatCam)

void CZMPluginLookatCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_lookatMethods);
}

void CZMPluginLookatCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_lookatMethods, kLookatKeywords);
}

CZMPluginLookatCam::CZMPluginLookatCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

int CZMPluginLookatCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (GetTargetCar() != nullptr) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginLookatCam::Activate(CZMPluginCamera* previous) {
  // The anchor is taken once and does not follow the car later. Setting lastCarPosition to it
  // makes the first GetPosition count only movement since activation.
  GetTargetPosition(&anchor);
  lastCarPosition = anchor;
  // Assigned, not added, so drift from an earlier activation is dropped.
  offset = GetTargetRotation().TimesVector(objectSpaceDistance);
  CZMPluginCamera::Activate(previous);
}

// Calling this changes the camera: each call uses up the car's movement since the last one and
// adds another step of absoluteVelocity. A second call with the car unmoved adds no share of
// movement but still adds that step.
void CZMPluginLookatCam::GetPosition(NiPoint3* result) {
  NiPoint3 carPosition;
  GetTargetPosition(&carPosition);
  const NiPoint3 delta = carPosition - lastCarPosition;
  lastCarPosition = carPosition;
  // Each world axis has its own share: with velocity.x at 0.5 a car moving 4 along x shifts the
  // camera by 2, 0 ignores the movement and 1 keeps pace with it.
  offset += NiPoint3(velocity.x * delta.x, velocity.y * delta.y, velocity.z * delta.z);
  // This drift is given in the car's axes, so it turns with the car, and is scaled by the frame's
  // steps to follow elapsed time rather than the number of frames.
  offset += GetTargetRotation().TimesVector(absoluteVelocity) * CMAVONDLInterface::Get()->scaledFrameSteps;
  *result = anchor + distance + offset;
}

void CZMPluginLookatCam::GetLookPoint(NiPoint3* look) {
  GetTargetPosition(look);
  *look += GetTargetRotation().TimesVector(targetOffset);
}

void CZMPluginLookatCam::BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) {
  // Starts as the caller's up vector, so that is what the base gets if PieceUp leaves it alone.
  NiPoint3 pieceUp = upVector;
  CZMPluginCrashCam::PieceUp(this, &pieceUp);
  CZMPluginCamera::BuildLookFrame(from, look, pieceUp);
  NiMatrix3 turn;
  turn.FromEulerAnglesXYZ(angle.x, angle.y, angle.z);
  // The extra turn is multiplied on the right, so the angles act about the look frame's own axes
  // and not the world's. The product is complete before right, at and up are overwritten.
  const NiMatrix3 m = FrameMatrix() * turn;
  right = m.GetColumn(0);
  at = m.GetColumn(1);
  up = m.GetColumn(2);
}

int CZMPluginLookatCam::ScriptAbsVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &LookatOf(reader)->absoluteVelocity);
  return 1;
}

int CZMPluginLookatCam::ScriptVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &LookatOf(reader)->velocity);
  return 1;
}

int CZMPluginLookatCam::ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &LookatOf(reader)->distance);
  return 1;
}

int CZMPluginLookatCam::ScriptObjectSpaceDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &LookatOf(reader)->objectSpaceDistance);
  return 1;
}

int CZMPluginLookatCam::ScriptAttach(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  LookatOf(reader)->attach = reader->ReadInt();
  return 1;
}

int CZMPluginLookatCam::ScriptNoTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  LookatOf(reader)->noTarget = 1;
  return 1;
}
