// The track edit plugin's track objects: the barriers, pick-ups, paddles and
// ramps the editor pages drop (pick-up objects owned by the event editor),
// the test objects of the editing step (owned by the track manager), and
// standing every object on its piece again after the track changed.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NiMain/NiNode.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMPickUp.h"

namespace {

// The object kinds the event and paddle editors pass; kind 7 drops nothing.
struct ObjectKind {
  const char* object;  // in the editor's model file
  const char* baseName;
  s32 category;
  bool enabled;
};
const ObjectKind kKinds[] = {
    {"TO-BarrierTrack01", "BarrierLeft", CZMPickUp::kObstacle, true},
    {"TO-BarrierTrack02", "BarrierRight", CZMPickUp::kObstacle, true},
    {"TO-BarrierTrack03", "BarrierCentre", CZMPickUp::kObstacle, true},
    {"pickup", "Pickup", CZMPickUp::kPickUp, true},
    {"to-switchespaddle01dummy", "Paddle", CZMPickUp::kSwitch, true},
    {"TO-JumpRamp01", "Ramp", CZMPickUp::kRamp, true},
    {"TO-BarrierTrack03", "BarrierInvisble", CZMPickUp::kObstacle, false},
};

const ObjectKind* Kind(s32 kind) { return kind >= 0 && kind < s32(std::size(kKinds)) ? &kKinds[kind] : nullptr; }

std::vector<CZMPickUp*> AllObjects() {
  std::vector<CZMPickUp*> objects;
  if (CZMPickUp::ms_classId == 0) return objects;
  CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
  for (CMAVOKel* object = it.Next(); object != nullptr; object = it.Next()) {
    objects.push_back(static_cast<CZMPickUp*>(object));
  }
  return objects;
}

}  // namespace

CMAVOString BodgeTrackEditPlugin::GetObjectBaseName(s32 kind) {
  const ObjectKind* entry = Kind(kind);
  return CMAVOString(entry != nullptr ? entry->baseName : "");
}

CZMPickUp* BodgeTrackEditPlugin::DropObject(s32 kind, f32 fraction) {
  const ObjectKind* entry = Kind(kind);
  if (entry == nullptr) return nullptr;
  CZMPickUp* object = CreateObject(f32(currentLane), fraction, currentPieceId, kModelFile, entry->object, kind);
  RebuildTrack(true);
  if (object != nullptr) {
    ZMEditorTrace("drop %s piece %u lane %d", object->name.c_str(), currentPieceId, currentLane);
  } else {
    ZMEditorTrace("refused drop %d (limit)", kind);
  }
  return object;
}

CZMPickUp* BodgeTrackEditPlugin::CreateObject(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile,
                                              const char* objectName, s32 kind) {
  const std::vector<CZMPickUp*> objects = AllObjects();
  if (s32(objects.size()) >= kMaxObjects || CZMPickUp::ms_classId == 0) return nullptr;
  FindPage(eventEditor, "Track Event Editor");
  CMAVOKelChildList* parent = EventEditorObject();
  // Without an event editor the track manager holds it, as it holds a
  // loaded track's objects.
  if (parent == nullptr) parent = TrackManager();
  if (parent == nullptr) return nullptr;
  auto* object = static_cast<CZMPickUp*>(CZMPickUp::Create(parent));
  if (object == nullptr) return nullptr;
  // The smallest id no object has.
  std::unordered_set<s32> used;
  for (const CZMPickUp* other : objects) used.insert(other->GetId());
  s32 id = 1;
  while (used.count(id) != 0) ++id;
  object->id = id;
  object->name = CMAVOString((std::string(GetObjectBaseName(kind).c_str()) + std::to_string(id)).c_str());
  object->enabledAtStart = 1;
  object->SetActive(true);
  object->initialTrackPiece = s32(pieceId);
  object->initialLane = laneCoord;
  object->initialTrackFraction = fraction;
  object->LoadNIFObject(modelFile, objectName);
  // A missing model leaves the object without a node: it is still placed,
  // counted, named and written.
  NiAVObject* node = object->GetNode();
  if (node != nullptr) {
    node->SetScale(0.25f);
    object->StampFrame();
  }
  if (const ObjectKind* entry = Kind(kind)) {
    object->category = entry->category;
    if (!entry->enabled) {
      object->enabledAtStart = 0;
      object->SetActive(false);
    }
  }
  if (node != nullptr) {
    object->MakeDynamic();
    object->UpdateNode();
  }
  return object;
}

CZMPickUp* BodgeTrackEditPlugin::DropTestObject(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile,
                                                const char* objectName) {
  CZMTrackManager* manager = TrackManager();
  if (manager == nullptr || CZMPickUp::ms_classId == 0) return nullptr;
  auto* object = static_cast<CZMPickUp*>(CZMPickUp::Create(manager));
  if (object == nullptr) return nullptr;
  object->initialTrackPiece = s32(pieceId);
  object->initialLane = laneCoord;
  object->initialTrackFraction = fraction;
  object->LoadNIFObject(modelFile, objectName);
  if (NiAVObject* node = object->GetNode()) {
    node->SetScale(0.4f);
    object->StampFrame();
    const u32 worldClass = ZMTrackWorldClassId();
    CMAVOKel* world = worldClass != 0 ? CMAVOKelRegistrationManager::Get()->FindFirst(worldClass, 1) : nullptr;
    NiNode* worldNode = world != nullptr ? NiKindCast<NiNode>(static_cast<CMAVOKelGame*>(world)->GetNode()) : nullptr;
    if (worldNode != nullptr) worldNode->AddChild(node);
  }
  return object;
}

CZMPickUp* BodgeTrackEditPlugin::DropTestBarrier(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile,
                                                 const char* objectName) {
  CZMPickUp* object = DropTestObject(laneCoord, fraction, pieceId, modelFile, objectName);
  if (object != nullptr) object->category = CZMPickUp::kObstacle;
  return object;
}

void BodgeTrackEditPlugin::AdoptObjects() {
  for (CZMPickUp* object : AllObjects()) {
    FindPage(eventEditor, "Track Event Editor");
    if (CMAVOKel* events = EventEditorObject()) events->MoveToBack(object);
    object->MakeDynamic();
  }
}

void BodgeTrackEditPlugin::PlaceObjects() {
  const std::vector<CZMPickUp*> objects = AllObjects();
  if (objects.empty() || CZMTrackPieceInstance::ms_classId == 0) return;
  // The pieces by id, in creation order among equal ids: of two pieces with
  // one id the later holds the object, as a walk over the pieces in order
  // would leave it.
  std::vector<std::pair<s32, CZMTrackPieceInstance*>> pieces;
  CMAVOKelInstanceIterator it(CZMTrackPieceInstance::ms_classId, 1);
  for (CMAVOKel* piece = it.Next(); piece != nullptr; piece = it.Next()) {
    pieces.emplace_back(piece->GetId(), static_cast<CZMTrackPieceInstance*>(piece));
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (CZMPickUp* object : objects) {
    const auto after =
        std::upper_bound(pieces.begin(), pieces.end(), object->initialTrackPiece,
                         [](s32 id, const std::pair<s32, CZMTrackPieceInstance*>& entry) { return id < entry.first; });
    if (after == pieces.begin() || (after - 1)->first != object->initialTrackPiece) continue;
    // The placement ends with the node's update (its transforms; its
    // properties and effects do not change with it).
    object->PlaceOnTrack((after - 1)->second, object->initialLane, object->initialTrackFraction);
  }
}
