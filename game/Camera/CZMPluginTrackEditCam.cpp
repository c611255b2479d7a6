#include "game/Camera/CZMPluginTrackEditCam.h"

#include <iterator>

#include "NiMain/NiMatrix3.h"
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

CMAVOKel* CZMPluginTrackEditCam::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CZMPluginTrackEditCam(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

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
  if (piece == nullptr || piece->GetPiece() == nullptr || piece->GetNode() == nullptr) return false;
  ZMSurfacePoint s = piece->GetPiece()->GetLanePointBlended(0.5f, 0.0f);
  s.lateral = 0.5f;
  const NiPoint3 local = piece->GetPiece()->GetLanePoint(s);
  const NiAVObject* node = piece->GetNode();
  *middle = node->GetTranslate() + node->GetRotate().TimesVector(local) * node->GetScale();
  return true;
}

int CZMPluginTrackEditCam::Update(u32 argument) {
  CZMPluginCamera::Update(argument);
  NiPoint3 middle;
  if (!PieceMiddle(pieceId, &middle)) return MAVO_STAGE_CONTINUE;
  NiMatrix3 turn;
  turn.FromEulerAnglesXYZ(viewAngleX, 0.0f, viewAngleZ);
  const NiPoint3 from = middle + turn.VectorTimes(offset);
  BuildLookFrame(from, middle, NiPoint3(0.0f, 0.0f, 1.0f));
  MoveTo(from);
  RotateToFrame();
  Apply();
  return MAVO_STAGE_CONTINUE;
}

int CZMPluginTrackEditCam::SetMode(CZMPluginTrackEditCam* camera, u32 newPieceId) {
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
  ZMReadCameraVector(reader, &static_cast<CZMPluginTrackEditCam*>(reader->GetCurrentObject())->offset);
  return 1;
}
