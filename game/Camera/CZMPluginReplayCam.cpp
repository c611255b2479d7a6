/*
 * Watches the target car from a point fixed to one track piece. Activate notes the piece under the
 * car, GetPosition turns the scripted track offset into a world point on it, and GetLookPoint
 * follows the car. Update runs the base's camera step, which brings these together, only while
 * there is a car. The piece is held through a reference that can become empty, so it is fetched
 * again through GetPiece on each use.
 */
#include "game/Camera/CZMPluginReplayCam.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"

namespace {

CZMPluginReplayCam* ReplayOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginReplayCam*>(reader->GetCurrentObject());
}

constexpr MAVOScriptKeyword kReplayKeywords[] = {
    {"range", CZMPluginReplayCam::ScriptRange},
    {"trackoffset", CZMPluginReplayCam::ScriptTrackOffset},
};
MAVOKelScriptMethod s_replayMethods[std::size(kReplayKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginReplayCam)

void CZMPluginReplayCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_replayMethods);
}

void CZMPluginReplayCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_replayMethods, kReplayKeywords);
}

CZMPluginReplayCam::CZMPluginReplayCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

CZMPluginReplayCam::~CZMPluginReplayCam() = default;

CZMTrackPieceInstance* CZMPluginReplayCam::GetPiece() const {
  // Both the reference and its target can be null, and callers get null for either.
  return piece != nullptr ? static_cast<CZMTrackPieceInstance*>(piece->GetTarget()) : nullptr;
}

int CZMPluginReplayCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (GetTargetCar() != nullptr) CameraStep();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginReplayCam::Activate(CZMPluginCamera* previous) {
  CZMCar* car = GetTargetCar();
  // Without a car, or with a car on no piece, the reference ends up null and GetPosition holds the
  // present position.
  CZMTrackPieceInstance* now = car != nullptr ? car->GetTrackPiece() : nullptr;
  // This frees the old reference object, not the track piece. The new one is in place before the
  // base's activation, so a position asked for from there on belongs to the new piece.
  delete piece;
  piece = now != nullptr ? CreateReference(now) : nullptr;
  CZMPluginCamera::Activate(previous);
}

void CZMPluginReplayCam::GetPosition(NiPoint3* result) {
  CZMTrackPieceInstance* on = GetPiece();
  // The instance may exist without its underlying piece, and the lane point needs both.
  if (on == nullptr || on->GetPiece() == nullptr) {
    *result = position;
    return;
  }
  // The script's x, y, z are track coordinates, not world ones. The default 2, 0, 0 means lateral
  // 2, fraction 0 along the piece and height 0.
  ZMSurfacePoint s;
  s.lateral = trackOffset.x;
  s.fraction = trackOffset.y;
  s.height = trackOffset.z;
  *result = on->GetLanePointWorld(s);
}

// The car's plain position is used, with no offset added.
void CZMPluginReplayCam::GetLookPoint(NiPoint3* look) { GetTargetPosition(look); }

int CZMPluginReplayCam::ScriptRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ReplayOf(reader)->range = reader->ReadFloat();
  return 1;
}

int CZMPluginReplayCam::ScriptTrackOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &ReplayOf(reader)->trackOffset);
  return 1;
}
