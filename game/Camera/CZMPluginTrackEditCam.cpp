/*
 * Orbits the view around the middle of one track piece. The static setters and the script word
 * only store the piece id, offset and angles; Update then has WantedView work out the place,
 * through PieceMiddle and KeepInView, and builds a frame looking at the middle. While a snap is
 * pending Update hands over to Snap, which sets the view directly; otherwise it goes through the
 * base's MoveTo and RotateToFrame. Both ways end by applying the view and updating its node.
 */
#include "game/Camera/CZMPluginTrackEditCam.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiRayPick.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Game/mavogameworld.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackpiece.h"

namespace {

constexpr MAVOScriptKeyword kTrackEditCamKeywords[] = {
    {"distance", CZMPluginTrackEditCam::ScriptDistance},
};
MAVOKelScriptMethod s_trackEditCamMethods[std::size(kTrackEditCamKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginTrackEditCam)

void CZMPluginTrackEditCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, s_trackEditCamMethods);
}

void CZMPluginTrackEditCam::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_trackEditCamMethods, kTrackEditCamKeywords);
}

CZMPluginTrackEditCam::CZMPluginTrackEditCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {}

bool CZMPluginTrackEditCam::PieceMiddle(u32 pieceId, NiPoint3* middle) {
  auto* piece = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(pieceId), CZMTrackPieceInstance::ms_classId, 0));
  // The result is written only when all three exist, so callers must not read the middle after a
  // false.
  if (piece == nullptr || piece->GetPiece() == nullptr || piece->GetNode() == nullptr) return false;
  ZMSurfacePoint s = piece->GetPiece()->GetLanePointBlended(0.5f, 0.0f);
  // Only the lateral value is replaced; the blended point's other values, taken half way along,
  // are kept.
  s.lateral = 0.5f;
  const NiPoint3 local = piece->GetPiece()->GetLanePoint(s);
  // Built from the node's own scale, turn and translation, applied in that order, so it matches
  // world space only while the parent adds no transform.
  const NiAVObject* node = piece->GetNode();
  *middle = node->GetTranslate() + node->GetRotate().TimesVector(local) * node->GetScale();
  return true;
}

NiPoint3 CZMPluginTrackEditCam::KeepInView(const NiPoint3& middle, const NiPoint3& wanted) {
  NiPoint3 away = wanted - middle;
  if (away.z < 0.0f) {
    // Below the middle: the same distance and heading, level with it.
    const f32 distance = away.Length();
    const f32 level = std::sqrt(away.x * away.x + away.y * away.y);
    // Stretching the level part keeps the orbit's distance: away (3, 0, -4) has length 5 and level
    // part 3, and becomes (5, 0, 0). Straight below there is no heading to keep and the division
    // would fail, so (0, -5, 0) is used.
    away = level > 1e-4f ? NiPoint3(away.x, away.y, 0.0f) * (distance / level) : NiPoint3(0.0f, -distance, 0.0f);
  }
  const NiPoint3 place = middle + away;
  // The room: the static scene of the race world (the world with id 1 in
  // the editor).
  const u32 worldClass = ZMTrackWorldClassId();
  CMAVOKel* world = worldClass != 0 ? CMAVOKelRegistrationManager::Get()->FindFirst(worldClass, 1) : nullptr;
  // The class is checked before the cast; without a usable world or room the wanted place is
  // returned with only the height rule applied.
  if (world == nullptr || CMAVOGameWorld::ms_classId == 0 || !world->IsA(CMAVOGameWorld::ms_classId)) return place;
  NiNode* room = static_cast<CMAVOGameWorld*>(world)->GetStaticRoot();
  if (room == nullptr) return place;
  const NiPoint3 eye = middle + NiPoint3(0.0f, 0.0f, kSightLift);
  const NiPoint3 sight = place - eye;
  const f32 length = sight.Length();
  // With the place on the eye itself there is no direction to cast along, and the division below
  // would be by almost zero.
  if (length < 1e-4f) return place;
  const NiPoint3 direction = sight * (1.0f / length);
  NiRayPick pick;
  pick.SetTarget(room);
  pick.m_eFindMode = NiRayPick::FIND_FIRST;
  pick.m_bSkipAppCulled = 1;
  if (!pick.PickObjects(eye, direction)) return place;
  const NiRayPickRecord* nearest = pick.GetResults().GetAt(0);
  if (nearest == nullptr) return place;
  const f32 hit = nearest->m_fDistance;
  // With a length of 30, a hit at 40 leaves the place alone, as 36 is beyond it. A hit at 32 pulls
  // the camera in to 28. A hit at 6 gives the larger of 2 and 3, so 3; the half-way rule takes
  // over for hits nearer than 8.
  if (hit - kSurfaceMargin >= length) return place;
  // Short of the surface; a surface nearer than the margin leaves half the
  // way to it.
  return eye + direction * std::max(hit - kSurfaceMargin, hit * 0.5f);
}

bool CZMPluginTrackEditCam::WantedView(NiPoint3* from, NiPoint3* middle) {
  if (!PieceMiddle(pieceId, middle)) return false;
  NiMatrix3 turn;
  turn.FromEulerAnglesXYZ(viewAngleX, 0.0f, viewAngleZ);
  *from = KeepInView(*middle, *middle + turn.VectorTimes(offset));
  // Measured after KeepInView, so it is the distance really shown and can differ from the offset's
  // length.
  shownDistance = (*from - *middle).Length();
  return true;
}

void CZMPluginTrackEditCam::UpdateViewNode() {
  if (CMAVOGameCamera* view = GetViewCamera()) view->UpdateNewNode();
}

void CZMPluginTrackEditCam::Snap() {
  NiPoint3 from;
  NiPoint3 middle;
  if (!WantedView(&from, &middle)) return;
  // Cleared only once a view was found: while the piece is missing the snap stays pending and
  // Update tries again.
  snapPending = 0;
  BuildLookFrame(from, middle, NiPoint3(0.0f, 0.0f, 1.0f));
  // Both positions are set together, so no movement is left over between the old place and the new
  // one.
  position = previousPosition = from;
  rotation.FromRotation(FrameMatrix());
  Apply();
  UpdateViewNode();
}

int CZMPluginTrackEditCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  if (snapPending != 0) {
    Snap();
    return MAVO_STAGE_CONTINUE;
  }
  NiPoint3 from;
  NiPoint3 middle;
  if (!WantedView(&from, &middle)) return MAVO_STAGE_CONTINUE;
  // The frame must be built before RotateToFrame, which turns the view towards it.
  BuildLookFrame(from, middle, NiPoint3(0.0f, 0.0f, 1.0f));
  MoveTo(from);
  RotateToFrame();
  Apply();
  UpdateViewNode();
  return MAVO_STAGE_CONTINUE;
}

int CZMPluginTrackEditCam::SetMode(CZMPluginTrackEditCam* camera, u32 newPieceId) {
  // Only the id changes here. No snap is requested, so the next Update moves over to the new piece
  // instead of jumping.
  camera->pieceId = newPieceId;
  return 1;
}

int CZMPluginTrackEditCam::SetOffset(CZMPluginTrackEditCam* camera, const NiPoint3& newOffset) {
  camera->offset = newOffset;
  return 1;
}

int CZMPluginTrackEditCam::SetViewParams(CZMPluginTrackEditCam* camera, f32 angleX, f32 angleZ) {
  camera->viewAngleX = angleX;
  camera->viewAngleZ = angleZ;
  return 1;
}

int CZMPluginTrackEditCam::ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The script writes the same offset that SetOffset replaces, so the later of the two counts.
  ZMReadCameraVector(reader, &static_cast<CZMPluginTrackEditCam*>(reader->GetCurrentObject())->offset);
  return 1;
}
