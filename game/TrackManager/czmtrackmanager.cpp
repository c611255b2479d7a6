// The track manager's hooks, its construction, and writing the track as
// script text and emptying it (czmtrackmanagerInternal.h lists the other
// parts).
#include "game/TrackManager/czmtrackmanager.h"

#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/czmtrackmanagerInternal.h"

using namespace ZMTrackManagerDetail;

namespace {

MAVOKelScriptMethod s_trackManagerMethods[1] = {};

}  // namespace

ZMTrackManagerHooks& ZMGetTrackManagerHooks() {
  static ZMTrackManagerHooks hooks;
  return hooks;
}

u32& ZMPickUpClassId() {
  static u32 classId = 0;
  return classId;
}

MAVO_DEFINE_CREATE(CZMTrackManager)

void CZMTrackManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_trackManagerMethods);
}

CZMTrackManager::CZMTrackManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  propagatestage = 0;
  enablestage = 0;
}

// ---- Writing ----------------------------------------------------------------------------

void CZMTrackManager::WriteChildren(CMAVOKelScriptWriter* writer, u32 classId) {
  if (classId == 0) return;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->GetClassId() == classId) writer->WriteObject(child);
  }
}

int CZMTrackManager::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteChildren(writer, Piece::ms_classId);
  // The pick-ups wherever they stand (the editor keeps its objects under
  // its event page), in the order they were made. Writing moves nothing:
  // the other track objects (cars, the pools of charges and mines) stay
  // where they are and are not written.
  if (const u32 pickUp = ZMPickUpClassId(); pickUp != 0) {
    CMAVOKelInstanceIterator pickUps(pickUp, 0);
    while (CMAVOKel* object = pickUps.Next()) writer->WriteObject(object);
  }
  return 0;
}

int CZMTrackManager::WriteScriptAlt(CMAVOKelScriptWriter* writer) {
  WriteChildren(writer, Piece::ms_classId);
  WriteChildren(writer, ZMPickUpClassId());
  return 0;
}

char* CZMTrackManager::WriteTrack() {
  static_assert(kTrackWriterMode == CMAVOKelScriptWriter::kModeKeys);
  CMAVOKelScriptWriter writer(nullptr, this, kTrackWriterMode, CMAVOKelScriptWriter::kOutputMemory);
  return writer.GetText();
}

void CZMTrackManager::ClearTrack() {
  const u32 pickUp = ZMPickUpClassId();
  for (CMAVOKel* child = First(); child != nullptr;) {
    CMAVOKel* next = Next(child);
    const u32 classId = child->GetClassId();
    if (classId == Piece::ms_classId || (pickUp != 0 && classId == pickUp) ||
        (classId == CZMTrackPiece::ms_classId && child->id > 9999)) {
      delete child;
    }
    child = next;
  }
}
