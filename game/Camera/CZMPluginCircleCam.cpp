/*
 * Circles a camera around a car and keeps it looking at the car. Update drives the base's camera
 * step, for which GetPosition advances orbitAngle and turns an offset of radius and height about
 * the car's up axis. Activate puts the angle back to startAngle, so each takeover begins at the
 * same place. Script angles are given in degrees and stored in radians.
 */
#include "game/Camera/CZMPluginCircleCam.h"

#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/cars/zmcar.h"

namespace {

CZMPluginCircleCam* CircleOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCircleCam*>(reader->GetCurrentObject());
}

// 90 degrees becomes about 1.5708.
constexpr f32 kCircleDegreesToRadians = 2.0f * 3.14159265f / 360.0f;

constexpr MAVOScriptKeyword kCircleKeywords[] = {
    {"angle", CZMPluginCircleCam::ScriptAngle},
    {"angularvelocity", CZMPluginCircleCam::ScriptAngularVelocity},
    {"radius", CZMPluginCircleCam::ScriptRadius},
    {"height", CZMPluginCircleCam::ScriptHeight},
};
MAVOKelScriptMethod s_circleMethods[std::size(kCircleKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginCircleCam)

void CZMPluginCircleCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_circleMethods);
}

// Later calls return at once, so the words are registered a single time.
void CZMPluginCircleCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_circleMethods, kCircleKeywords);
}

CZMPluginCircleCam::CZMPluginCircleCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

int CZMPluginCircleCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (transitionActive == 0) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginCircleCam::GetPosition(NiPoint3* result) {
  CZMCar* car = GetTargetCar();
  // Returns before the angle moves on, so the orbit resumes where it stopped.
  if (car == nullptr || car->GetNode() == nullptr || car->carState == CZMCar::kStateCrashed) {
    *result = previousPosition;
    return;
  }
  // Every call turns the camera, so one extra call per frame would speed up the orbit. At 2
  // degrees per frame step a full circle takes 180 steps.
  orbitAngle += angularVelocity * CMAVONDLInterface::Get()->scaledFrameSteps;
  const NiMatrix3 carRotation = GetTargetRotation();
  const NiPoint3 carUp = carRotation.GetColumn(2);
  NiMatrix3 turn;
  turn.MakeRotation(orbitAngle.z, carUp.x, carUp.y, carUp.z);
  NiPoint3 carPosition;
  // The offset is first brought into world space, because carUp, the axis of the turn, is a world
  // vector. With radius 10 and height 0, angle 0 is 10 to the car's right and half a turn is 10 to
  // its left.
  GetTargetPosition(&carPosition);
  *result = carPosition + turn.TimesVector(carRotation.TimesVector(NiPoint3(radius, 0.0f, height)));
}

void CZMPluginCircleCam::GetLookPoint(NiPoint3* look) { GetTargetPosition(look); }

void CZMPluginCircleCam::Activate(CZMPluginCamera* previous) {
  // Reset before the base's activation, so a position computed during it already uses the start
  // angle.
  orbitAngle = startAngle;
  CZMPluginCamera::Activate(previous);
}

int CZMPluginCircleCam::ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiPoint3 degrees;
  // A failed read leaves both angles unchanged.
  if (!ZMReadCameraVector(reader, &degrees)) return 1;
  CircleOf(reader)->startAngle = degrees * kCircleDegreesToRadians;
  // Set as well so that the angle holds even before the first Activate.
  CircleOf(reader)->orbitAngle = degrees * kCircleDegreesToRadians;
  return 1;
}

int CZMPluginCircleCam::ScriptAngularVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  NiPoint3 degrees;
  if (ZMReadCameraVector(reader, &degrees)) CircleOf(reader)->angularVelocity = degrees * kCircleDegreesToRadians;
  return 1;
}

int CZMPluginCircleCam::ScriptRadius(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CircleOf(reader)->radius = reader->ReadFloat();
  return 1;
}

int CZMPluginCircleCam::ScriptHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CircleOf(reader)->height = reader->ReadFloat();
  return 1;
}
