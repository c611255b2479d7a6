/*
 * Keeps a chase camera behind a car and aims it at the track ahead. Update runs the base's update
 * and camera step, for which the overrides here supply the look point, the wanted position, the
 * movement towards it and the view axes. GetLookPoint also works out the rise for bends and
 * smooths it into curveRise, which GetPosition adds to the camera height, so the two methods are
 * tied through that field. The keyword handlers at the end fill the tuning values that these
 * methods read.
 */
#include "game/Camera/CZMPluginCarFollowCam.h"

#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/cars/zmcar.h"

namespace {

// The cast is unchecked, so a handler that uses it belongs only in this class's keyword table.
CZMPluginCarFollowCam* FollowOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCarFollowCam*>(reader->GetCurrentObject());
}

// Lets the bend code loop over x, y and z; an index other than 0 or 1 gives z.
f32* Component(NiPoint3& v, int i) { return i == 0 ? &v.x : (i == 1 ? &v.y : &v.z); }

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCarFollowCam)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kFollowKeywords[] = {
    {"cameradistance", CZMPluginCarFollowCam::ScriptCameraDistance},
    {"cameraheight", CZMPluginCarFollowCam::ScriptCameraHeight},
    {"targetdistance", CZMPluginCarFollowCam::ScriptTargetDistance},
    {"targetheight", CZMPluginCarFollowCam::ScriptTargetHeight},
    {"followlane", CZMPluginCarFollowCam::ScriptFollowLane},
    {"slotoffset", CZMPluginCarFollowCam::ScriptSlotOffset},
    {"curveaddfactor", CZMPluginCarFollowCam::ScriptCurveAddFactor},
    {"curveinertia", CZMPluginCarFollowCam::ScriptCurveInertia},
    {"jumpadd", CZMPluginCarFollowCam::ScriptJumpAdd},
    {"heightadd", CZMPluginCarFollowCam::ScriptHeightAdd},
    {"jumpthreshold", CZMPluginCarFollowCam::ScriptJumpThreshold},
};
// Sized from the keyword list plus one entry, so a keyword added above needs no change here.
MAVOKelScriptMethod s_followMethods[std::size(kFollowKeywords) + 1] = {};

}  // namespace

void CZMPluginCarFollowCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_followMethods);
}

void CZMPluginCarFollowCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_followMethods, kFollowKeywords);
}

CZMPluginCarFollowCam::CZMPluginCarFollowCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

CZMPluginCarFollowCam::~CZMPluginCarFollowCam() = default;

// Reads the car without a null test, so callers check it first. A height of exactly 5.0 does not
// count as high.
bool CZMPluginCarFollowCam::IsHighInTheAir(const CZMCar* car) {
  return car->carState == CZMCar::kStateAirborne && car->heightAboveTrack > 5.0f;
}

// On false the three outputs are left unwritten, so callers must return before using them.
bool CZMPluginCarFollowCam::CarAxes(NiPoint3* carRight, NiPoint3* forward, NiPoint3* carUp) const {
  CZMCar* car = GetTargetCar();
  NiAVObject* node = car != nullptr ? car->GetNode() : nullptr;
  if (node == nullptr) return false;
  const NiMatrix3& m = node->GetRotate();
  *carRight = m.GetColumn(0);
  *forward = m.GetColumn(1);
  *carUp = m.GetColumn(2);
  return true;
}

int CZMPluginCarFollowCam::Update(u32 argument) {
  // A view whose car is gone keeps what it shows.
  if (GetTargetCar() == nullptr) return MAVO_STAGE_CONTINUE;
  CZMPluginCamera::Update(argument);
  // During a transition the base's update has already run the step; another here would move the
  // camera twice in one frame.
  if (transitionActive == 0) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

// Besides giving the look point, each call moves curveRise on by the current frame steps, so an
// extra call in a frame speeds up the smoothing. Without a car or piece the look point is the
// origin and the curve values stay as they were.
void CZMPluginCarFollowCam::GetLookPoint(NiPoint3* look) {
  *look = NiPoint3(0.0f, 0.0f, 0.0f);
  CZMCar* car = GetTargetCar();
  if (car == nullptr) return;
  CZMTrackPieceInstance* piece = car->GetTrackPiece();
  if (piece == nullptr || piece->GetPiece() == nullptr) return;
  const NiPoint3 radius = piece->GetPiece()->GetTrackRadius();
  const f32 firstAngle = piece->GetPiece()->GetTrackAngle().x;
  CZMTrackPieceInstance* ahead = piece;
  f32 fraction = car->fraction;
  f32 lane = car->laneCoord;
  // Moves ahead, fraction and lane on together by targetDistance; the car's own values stay
  // untouched because these are copies.
  piece->MoveAlongLane(&ahead, &fraction, &lane, targetDistance);
  if (ahead == nullptr || ahead->GetPiece() == nullptr) return;

  curveTarget = NiPoint3(0.0f, 0.0f, 0.0f);
  // The x rise comes from the piece under the car and needs a negative first angle; y and z below
  // come from the piece ahead. With radius 256 and factor 4 the target is 128 / 256 * 4 = 2. Radii
  // up to 1 add nothing, which also keeps zero out of the division.
  if (radius.x > 1.0f && firstAngle < 0.0f) curveTarget.x = 128.0f / radius.x * curveAddFactor.x;
  NiPoint3 aheadRadius = ahead->GetPiece()->GetTrackRadius();
  for (int i = 1; i < 3; ++i) {
    const f32 r = *Component(aheadRadius, i);
    if (r > 1.0f) *Component(curveTarget, i) = 128.0f / r * *Component(curveAddFactor, i);
  }
  const f32 frames = CMAVONDLInterface::Get()->scaledFrameSteps;
  for (int i = 0; i < 3; ++i) {
    const f32 inertia = *Component(curveInertia, i);
    // Closes a part of the gap per frame step: from 0 towards 2 with inertia 10, one step adds
    // 0.2. Inertia 0 skips the axis, which avoids dividing by zero and leaves its rise to Snap.
    if (inertia != 0.0f) {
      f32* rise = Component(curveRise, i);
      *rise += frames * (*Component(curveTarget, i) - *rise) / inertia;
    }
  }

  ZMSurfacePoint s = ahead->GetPiece()->GetLanePointBlended(fraction, lane);
  ahead->GetLaneFrame(&fraction, &lane);
  // Stored before the offsets below, so it is the plain lane point and not the point looked at.
  lookAheadPosition = ahead->GetLanePointWorld(s);
  lookAheadDirection = ahead->laneForward;
  // Without followlane the view aims at a fixed lateral of 0.5, whichever lane the car is in;
  // slotOffset then shifts the point in either case.
  if (followLane == 0) s.lateral = 0.5f;
  s.lateral += slotOffset.x;
  s.fraction += slotOffset.y;
  s.height += slotOffset.z;
  s.height += targetHeight;
  // Tested last so that the bend rise and look-ahead values keep updating during a jump.
  if (IsHighInTheAir(car)) {
    GetTargetPosition(look);
    return;
  }
  *look = ahead->GetLanePointWorld(s);
}

void CZMPluginCarFollowCam::GetPosition(NiPoint3* result) {
  NiPoint3 carRight, forward, carUp;
  // Giving back the current position makes the camera hold still when there is no car node.
  if (!CarAxes(&carRight, &forward, &carUp)) {
    *result = position;
    return;
  }
  NiPoint3 carPosition;
  GetTargetPosition(&carPosition);
  *result = carPosition - forward * cameraDistance + carUp * (curveRise.x + curveRise.y + curveRise.z + cameraHeight);
  if (IsHighInTheAir(GetTargetCar())) {
    // Uses the world's up, so a car that rolls in flight does not swing the offset around. For a
    // level car facing +y, forward x up is +x, so jumpAdd.x points to its right.
    const NiPoint3 worldUp(0.0f, 0.0f, 1.0f);
    *result += forward.Cross(worldUp) * jumpAdd.x + forward * jumpAdd.y + worldUp * jumpAdd.z;
  }
}

void CZMPluginCarFollowCam::Snap() {
  if (GetTargetCar() == nullptr) return;
  CZMPluginCamera::Snap();
  // Takes the whole rise at once, without inertia, so the camera does not climb slowly after a
  // cut.
  curveRise = curveTarget;
  CZMPluginCamera::Snap();
}

void CZMPluginCarFollowCam::BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) {
  CZMCar* car = GetTargetCar();
  CZMTrackPieceInstance* piece = car != nullptr ? car->GetTrackPiece() : nullptr;
  if (piece == nullptr || piece->GetPiece() == nullptr) {
    CZMPluginCamera::BuildLookFrame(from, look, upVector);
    return;
  }
  // Takes the surface point under the car, not the one ahead, so the view banks with the track the
  // car is on.
  const ZMSurfacePoint s = piece->GetPiece()->GetLanePointBlended(car->fraction, car->laneCoord);
  if (at.SqrLength() < 1e-10f) return;
  at = ZMCameraNormalise(look - from);
  piece->ComputeFrameAt(s);
  const NiPoint3 side = piece->frameSide;
  // Crossing the track's side with the view direction gives an up that is perpendicular to both.
  // With side +x and at +y, up is +z and right is +x again.
  up = ZMCameraNormalise(side.Cross(at));
  right = ZMCameraNormalise(at.Cross(up));
}

// An axis with inertia 0 reaches the target at once; what is left goes to StepRemaining. With the
// target 4 ahead and 3 to the right and only inertiaRight set, the camera jumps the 4 and leaves
// the 3. The gap is measured once, which works because the car's axes are perpendicular.
void CZMPluginCarFollowCam::StepTowards(const NiPoint3& target, f32 rate, f32) {
  NiPoint3 carRight, forward, carUp;
  if (!CarAxes(&carRight, &forward, &carUp)) return;
  const NiPoint3 d = target - position;
  if (inertiaAt == 0) position += forward * d.Dot(forward);
  if (transitionActive != 0) {
    // A hand-over keeps pace with the car along its forward axis.
    NiPoint3 carPosition;
    GetTargetPosition(&carPosition);
    const NiPoint3 delta = carPosition - lastTargetPosition;
    position += forward * delta.Dot(forward);
  }
  if (inertiaUp == 0) position += carUp * d.Dot(carUp);
  if (inertiaRight == 0) position += carRight * d.Dot(carRight);
  StepRemaining(target, rate);
}

// ---- Keywords ------------------------------------------------------------

int CZMPluginCarFollowCam::ScriptCameraDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->cameraDistance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarFollowCam::ScriptCameraHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->cameraHeight = reader->ReadFloat();
  return 1;
}

int CZMPluginCarFollowCam::ScriptTargetDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->targetDistance = reader->ReadFloat();
  return 1;
}

int CZMPluginCarFollowCam::ScriptTargetHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->targetHeight = reader->ReadFloat();
  return 1;
}

// Takes no value: the word alone switches lane following on.
int CZMPluginCarFollowCam::ScriptFollowLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->followLane = 1;
  return 1;
}

int CZMPluginCarFollowCam::ScriptSlotOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &FollowOf(reader)->slotOffset);
  return 1;
}

// Each component is the rise for a bend of radius 128; radius 64 gives twice as much.
int CZMPluginCarFollowCam::ScriptCurveAddFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &FollowOf(reader)->curveAddFactor);
  return 1;
}

int CZMPluginCarFollowCam::ScriptCurveInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &FollowOf(reader)->curveInertia);
  return 1;
}

int CZMPluginCarFollowCam::ScriptJumpAdd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &FollowOf(reader)->jumpAdd);
  return 1;
}

int CZMPluginCarFollowCam::ScriptHeightAdd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->heightAdd = reader->ReadFloat();
  return 1;
}

int CZMPluginCarFollowCam::ScriptJumpThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  FollowOf(reader)->jumpThreshold = reader->ReadFloat();
  return 1;
}
