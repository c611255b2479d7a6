/*
 * Loops a camera key set through the view. The constructor takes a reference to a key set, Rewind
 * puts playback at the start, and Update evaluates the keys, applies the view and moves the time
 * on. The segment index cached in the key set is shared state: Update compares it with the last
 * one to notice a change of segment.
 */
#include "game/Camera/CZMPluginPreviewCam.h"

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"

MAVO_DEFINE_CREATE(CZMPluginPreviewCam)

void CZMPluginPreviewCam::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPluginCamera::ms_classId, nullptr);
}

CZMPluginPreviewCam::CZMPluginPreviewCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPluginCamera(parent, registration) {
  // The lookup happens only here, so a key set made after this camera is not picked up.
  CMAVOKel* first = CZMCameraKeySet::ms_classId != 0
                        ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMCameraKeySet::ms_classId, 1)
                        : nullptr;
  if (first != nullptr) keySet = CreateReference(first);
}

CZMPluginPreviewCam::~CZMPluginPreviewCam() = default;

CZMCameraKeySet* CZMPluginPreviewCam::GetKeySet() const {
  return keySet != nullptr ? static_cast<CZMCameraKeySet*>(keySet->GetTarget()) : nullptr;
}

bool CZMPluginPreviewCam::IsFinished() const { return finished != 0 || GetKeySet() == nullptr; }

int CZMPluginPreviewCam::CameraFinished(CZMPluginCamera* camera) {
  // The class is checked before the cast, so a null camera or one of another kind answers 0.
  if (camera == nullptr || !camera->IsA(ms_classId)) return 0;
  return static_cast<CZMPluginPreviewCam*>(camera)->IsFinished() ? 1 : 0;
}

void CZMPluginPreviewCam::Rewind() {
  CZMCameraKeySet* set = GetKeySet();
  playbackTime = 0.0f;
  finished = 0;
  if (set == nullptr) return;
  // The cached indices are cleared before evaluating, so the search starts at the first segment,
  // and again afterwards, so the next Update does too. lastRotationSegment is left alone: after a
  // loop that ended in segment 4, the return to segment 0 counts as a change and flashes.
  set->positionCachedIndex = 0;
  set->rotationCachedIndex = 0;
  position = set->PositionAt(0.0f);
  rotation = set->RotationAt(0.0f);
  set->positionCachedIndex = 0;
  set->rotationCachedIndex = 0;
}

// The previous camera is not used, which is why Update can pass null to restart the preview.
void CZMPluginPreviewCam::Activate(CZMPluginCamera*) {
  SaveViewState();
  CZMCameraKeySet* set = GetKeySet();
  if (set != nullptr && set->positionCount != 0) Rewind();
}

int CZMPluginPreviewCam::Update(u32 phase) {
  CZMPluginCamera::Update(phase);
  if (phase == CZMContextGame::StateStart()) Activate(nullptr);
  CZMCameraKeySet* set = GetKeySet();
  if (set == nullptr) {
    // The flag stays set until a Rewind clears it.
    finished = 1;
    return MAVO_STAGE_CONTINUE;
  }
  // A set without keys is never evaluated: the view stays.
  if (set->positionCount == 0 || set->rotationCount == 0) return MAVO_STAGE_CONTINUE;
  // Reaching the duration exactly also rewinds: with a duration of 10, a time of 9.9 plays on and
  // 10 starts over. Written as a negated less-than, it rewinds on a time that is not a number as
  // well.
  if (!(playbackTime < set->duration)) Rewind();
  const NiQuaternion r = set->RotationAt(playbackTime);
  const NiPoint3 p = set->PositionAt(playbackTime);
  // RotationAt has just updated the cached index, so this test must follow the evaluation. On a
  // change the new r and p are dropped for this frame.
  if (set->rotationCachedIndex != lastRotationSegment) {
    // A new segment: last frame's view stays for this frame, under a flash.
    if (manager != nullptr) manager->switchBlurTimer = 100.0f;
    switchBlurOn = 1;
    switchBlurAmount = 0.99f;
    switchBlurRate = 0.15f;
  } else {
    // The frame of the rotation evaluated last frame, then this frame's
    // values.
    const NiMatrix3 m = rotation.ToRotation();
    at = m.GetColumn(1);
    up = m.GetColumn(2);
    right = m.GetColumn(0);
    rotation = r;
    position = p;
  }
  lastRotationSegment = set->rotationCachedIndex;
  // Advanced after evaluating, so the first frame after a rewind shows time 0.
  playbackTime += CMAVONDLInterface::Get()->frameTime;
  Apply();
  return MAVO_STAGE_CONTINUE;
}

void CZMPluginPreviewCam::GetPosition(NiPoint3* result) { *result = position; }

void CZMPluginPreviewCam::GetLookPoint(NiPoint3* look) { *look = position + NiPoint3(0.0f, 1.0f, 0.0f); }
