/*
 * Keeps three things in step for each object: its lane position, its entry in the object list of
 * the piece it is on, and its model's transform. The keyword handlers only store initial values;
 * PreStage1 turns them into a placement, which runs through PlaceOnTrack and PlaceAt to
 * SetTrackPiece, where the piece pointer and the lists change together. The searches and Overlaps
 * work from those lists and from fraction, laneCoord and heightAboveTrack, not from the model's
 * position. The model matters to them only through the virtual size and pin methods, so a subclass
 * that overrides those changes what it hits.
 */
#include "game/TrackObject/CZMTrackObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "NiMain/NiNode.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"

namespace {

// The cast is unchecked: the handlers rely on their keywords being read while a CZMTrackObject is
// the current object.
CZMTrackObject* TrackObjectCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMTrackObject*>(reader->GetCurrentObject());
}

// Normalised; a vector of length 1e-6 or less gives the zero vector.
NiPoint3 TrackObjectNormalised(const NiPoint3& v) {
  const f32 length = v.Length();
  if (length <= 1e-6f) return NiPoint3(0.0f, 0.0f, 0.0f);
  return v * (1.0f / length);
}

// The lane a lane coordinate belongs to.
s32 TrackObjectLaneOf(f32 laneCoord) { return static_cast<s32>(laneCoord + 0.5f); }

// A missing piece or piece type counts as length 0, so it adds nothing to a distance.
f32 TrackObjectLaneLength(const CZMTrackPieceInstance* piece, f32 laneCoord) {
  return piece != nullptr && piece->GetPiece() != nullptr ? piece->GetPiece()->GetLaneLength(laneCoord) : 0.0f;
}

// How many placed pieces a walk can meet before it must repeat one.
u32 LivePieceCount() {
  // An answer of 0 still lets FindAlongLane search its start piece, because the limit is tested
  // after a piece has been scanned.
  CMAVOKelRegistration* registration =
      CMAVOKelRegistrationManager::Get()->GetRegistration(CZMTrackPieceInstance::ms_classId);
  return registration != nullptr ? registration->InstanceCount() : 0;
}

// A car that has come out of its slot is not found by the searches.
bool IsDeslottedCar(CZMTrackObject* object) {
  // The class test comes first, so the cast below it is only reached for a car.
  return CZMCar::ms_classId != 0 && object->IsA(CZMCar::ms_classId) &&
         static_cast<CZMCar*>(object)->carState == CZMCar::kStateCrashed;
}

// A class id of 0 belongs to a class that is not registered and matches no object, so a search for
// it finds nothing.
bool IsOfClass(CZMTrackObject* object, u32 classId) { return classId != 0 && object->IsA(classId); }

// Half the length plus or minus the pin's offset along it.
struct Extents {
  f32 rear;
  f32 front;
};
// Reach from the pin to each end of the object. With length 4 and a pin at y = 1 the rear reach is
// 3 and the front reach 1; with the pin at 0 both are 2.
Extents ExtentsOf(CZMTrackObject* object) {
  const f32 half = object->GetLength() * 0.5f;
  NiPoint3 pin(0.0f, 0.0f, 0.0f);
  object->GetPinOffset(&pin);
  return {half + pin.y, half - pin.y};
}

}  // namespace

MAVO_DEFINE_CREATE(CZMTrackObject)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kTrackObjectKeywords[] = {
    {"initiallane", CZMTrackObject::ScriptInitialLane},
    {"initialtrackfraction", CZMTrackObject::ScriptInitialTrackFraction},
    {"initialtrackpiece", CZMTrackObject::ScriptInitialTrackPiece},
    {"initialheightabovetrack", CZMTrackObject::ScriptInitialHeightAboveTrack},
};
// Shared by InitScript, which hands it to the class registration, and RegisterWords, which passes
// it on together with the keyword list. It is one entry longer than that list and starts zeroed.
MAVOKelScriptMethod s_trackObjectMethods[std::size(kTrackObjectKeywords) + 1] = {};

}  // namespace

void CZMTrackObject::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_trackObjectMethods);
}

void CZMTrackObject::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_trackObjectMethods, kTrackObjectKeywords);
}

CZMTrackObject::CZMTrackObject(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

// Leaving the list here keeps the piece from handing out a destroyed object to later searches.
CZMTrackObject::~CZMTrackObject() { SetTrackPiece(nullptr); }

int CZMTrackObject::PreStage1(u32) {
  // The test is for being off the track, not for a first frame: an object whose piece was set to
  // null is placed again from its initial values on its next pre-stage.
  if (piece == nullptr) {
    auto* start = static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(initialTrackPiece, CZMTrackPieceInstance::ms_classId, 0));
    // The call is virtual, so a subclass can place itself differently from the same initial
    // values.
    if (start != nullptr) PlaceOnTrack(start, initialLane, initialTrackFraction);
  }
  // Only the upper end is limited: 8 steps in a slow frame become 5, while 0.5 stays 0.5. It runs
  // whether or not the object has found a piece.
  frameStep = std::min(CMAVONDLInterface::Get()->scaledFrameSteps, kMaxFrameStep);
  return MAVO_STAGE_CONTINUE;
}

int CZMTrackObject::PostStage1(u32) { return MAVO_STAGE_CONTINUE; }

int CZMTrackObject::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  writer->WriteKey("initiallane");
  writer->WriteFloat(initialLane);
  writer->WriteKey("initialtrackfraction");
  writer->WriteFloat(initialTrackFraction);
  writer->WriteKey("initialtrackpiece");
  writer->WriteInt(initialTrackPiece);
  // The member starts at 0, so a script without the key reads back to the same height.
  if (initialHeightAboveTrack != 0.0f) {
    writer->WriteKey("initialheightabovetrack");
    writer->WriteFloat(initialHeightAboveTrack);
  }
  if (m_spNode != nullptr) {
    WriteNodeSource(writer);
    writer->WriteKey("scale");
    writer->WriteFloat(m_spNode->GetScale());
  }
  return 0;
}

// Height, length and width all answer the radius, not the diameter. With a radius of 4 and no pin
// offset, ExtentsOf therefore gives a reach of 2 to the front and 2 to the rear.
f32 CZMTrackObject::GetHeight() { return m_spNode != nullptr ? m_spNode->GetWorldBound().m_fRadius : 0.0f; }
f32 CZMTrackObject::GetLength() { return m_spNode != nullptr ? m_spNode->GetWorldBound().m_fRadius : 0.0f; }
void CZMTrackObject::GetPinOffset(NiPoint3* pin) { *pin = NiPoint3(0.0f, 0.0f, 0.0f); }
f32 CZMTrackObject::GetWidth() { return m_spNode != nullptr ? m_spNode->GetWorldBound().m_fRadius : 0.0f; }

void CZMTrackObject::PlaceOnTrack(CZMTrackPieceInstance* target, f32 lane, f32 at) {
  NiPoint3 pin(0.0f, 0.0f, 0.0f);
  GetPinOffset(&pin);
  PlaceAt(target, pin, lane, at);
}

void CZMTrackObject::SetTrackPiece(CZMTrackPieceInstance* target) {
  // Without this return, a second call with the same piece would needlessly swap the lights and
  // take the object out of the list and back in.
  if (target == piece) return;
  NiNode* model = NiKindCast<NiNode>(m_spNode);
  const bool charge = ms_chargeClassId != 0 && IsA(ms_chargeClassId);
  // The exchange needs a piece on both sides, so a first placement and a removal from the track go
  // straight to the lists.
  if (piece != nullptr && model != nullptr && !charge && target != nullptr) {
    // The model's lighting follows the piece, kind by kind: a kind the old
    // piece has none of is not taken from the new one.
    if (NiDynamicEffect* fog = piece->GetFogEffect()) {
      model->DetachEffect(fog);
      if (target->GetFogEffect() != nullptr) model->AttachEffect(target->GetFogEffect());
      model->PropagateEffects();
    }
    if (NiDynamicEffect* light = piece->GetPointLight()) {
      model->DetachEffect(light);
      if (target->GetPointLight() != nullptr) model->AttachEffect(target->GetPointLight());
      model->PropagateEffects();
    }
    if (NiDynamicEffect* light = piece->GetDirectionalLight()) {
      model->DetachEffect(light);
      if (target->GetDirectionalLight() != nullptr) model->AttachEffect(target->GetDirectionalLight());
      model->PropagateProperties();
    }
  }
  // An object has a single listIndex and can stand in one list at a time, so it leaves the old
  // list before it enters the new one.
  if (piece != nullptr) piece->RemoveObject(this);
  if (target != nullptr) target->AddObject(this);
  piece = target;
}

void CZMTrackObject::PlaceAt(CZMTrackPieceInstance* target, const NiPoint3& pin, f32 lane, f32 at) {
  if (target == nullptr) return;
  SetTrackPiece(target);
  laneCoord = lane;
  fraction = at;
  heightAboveTrack = initialHeightAboveTrack;
  // The track position is already stored at this point, so an object without a model still stands
  // in the piece's list and can be found by the searches.
  if (m_spNode == nullptr || target->GetPiece() == nullptr) return;
  // The pin turned by the orientation the model had before this placement.
  const NiPoint3 rotatedPin = m_spNode->GetRotate().TimesVector(pin);
  const NiPoint3 p = target->GetLanePointWorld(target->GetPiece()->GetLanePointBlended(at, lane));
  // The height goes along world z, not along the lane's up vector.
  m_spNode->SetTranslate(NiPoint3(p.x - rotatedPin.x, p.y - rotatedPin.y, p.z + heightAboveTrack - rotatedPin.z));
  StampFrame();
  // The frame comes back in the piece's laneUp and laneForward, which the next lines copy. The
  // arguments go in by address, but the object's own laneCoord and fraction were stored earlier
  // and cannot be altered by the call.
  target->GetLaneFrame(&at, &lane);
  const NiPoint3 up = target->laneUp;
  const NiPoint3 forward = target->laneForward;
  m_spNode->Update(0.0f, true);
  // Forward need not be exactly perpendicular to up, so the forward axis is rebuilt from the other
  // two. With up (0, 0, 1) and forward (0, 0.8, 0.6), side becomes (1, 0, 0) and along (0, 1, 0),
  // which gives a proper rotation.
  const NiPoint3 side = TrackObjectNormalised(forward.Cross(up));
  const NiPoint3 along = TrackObjectNormalised(up.Cross(side));
  NiMatrix3 rotation;
  rotation.SetColumns(side, along, up);
  m_spNode->SetRotate(rotation);
  StampFrame();
  // The rotation was set after the first update, so the world transforms need a second one before
  // others read them.
  m_spNode->Update(0.0f, true);
}

void CZMTrackObject::MoveNodeHere(NiAVObject* node) const {
  if (node == nullptr || m_spNode == nullptr) return;
  NiPoint3 at(0.0f, 0.0f, 0.0f);
  if (node->GetParent() != m_spNode) {
    const NiPoint3& world = m_spNode->GetWorldTranslate();
    at = world;
    // A translation is relative to the parent, so the world position goes through the inverse of
    // the parent's world transform. For an unrotated parent at x = 10 with scale 2, an object at x
    // = 14 gives 0.5 * 14 - 5 = 2. A node without a parent takes the world position as it is.
    if (NiNode* parent = node->GetParent()) {
      NiTransformRecord toParent;
      parent->GetWorldTransform().Invert(toParent);
      at = toParent.m_fScale * toParent.m_kRotate.TimesVector(world) + toParent.m_kTranslate;
    }
  }
  node->SetTranslate(at);
}

f32 CZMTrackObject::GetLaneOverlap(f32 lane) {
  if (piece == nullptr || piece->GetPiece() == nullptr) return 0.0f;
  const CZMTrackPiece* type = piece->GetPiece();
  // Both lateral positions are taken at this object's own fraction, so lanes that converge or
  // spread along the piece are compared where the object stands.
  const f32 apart = std::fabs(type->GetLanePointBlended(fraction, lane).lateral -
                              type->GetLanePointBlended(fraction, laneCoord).lateral);
  const f32 halfWidth = GetWidth() * 0.5f;
  // An object without width overlaps only its own lateral position.
  if (!(halfWidth > 0.0f)) return apart == 0.0f ? 1.0f : 0.0f;
  // The overlap falls linearly from 1 to 0. With width 32 the half width is 16, so a lateral
  // distance of 0.25 gives 0.75, 0.5 gives 0.5, and 1 or more gives 0.
  const f32 d = apart * kLaneOverlapScale / halfWidth;
  return 1.0f - std::min(d, 1.0f);
}

// One loop serves both directions. The ranges are half open so that ranges laid end to end count
// an object on their shared bound once: of [0, 0.5) and [0.5, 1), only the second finds an object
// at 0.5.
CZMTrackObject* CZMTrackObject::FindOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* onPiece, u32 classId,
                                            f32 lane, f32 lower, f32 upper, bool next) {
  if (onPiece == nullptr) return nullptr;
  CZMTrackObject* best = nullptr;
  for (s32 i = 0; i < onPiece->GetObjectCount(); ++i) {
    CZMTrackObject* object = onPiece->GetObjectAt(i);
    if (object == excluded || !IsOfClass(object, classId) || !(object->GetLaneOverlap(lane) > 0.5f)) continue;
    const f32 f = object->fraction;
    // [lower, upper) for the next, (lower, upper] for the previous; the
    // first in list order wins a tie.
    const bool inside = next ? (f >= lower && f < upper) : (f > lower && f <= upper);
    const bool better = best == nullptr || (next ? f < best->fraction : f > best->fraction);
    if (inside && better) best = object;
  }
  return best;
}

CZMTrackObject* CZMTrackObject::FindNextOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* onPiece, u32 classId,
                                                f32 lane, f32 lower, f32 upper) {
  return FindOnPiece(excluded, onPiece, classId, lane, lower, upper, true);
}

CZMTrackObject* CZMTrackObject::FindPreviousOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* onPiece,
                                                    u32 classId, f32 lane, f32 lower, f32 upper) {
  return FindOnPiece(excluded, onPiece, classId, lane, lower, upper, false);
}

// Walks from piece to piece with walked holding the lane length already covered. Starting ahead
// from fraction 0.75 of a piece 40 long, walked becomes 10 at its end, and an object at 0.25 of a
// following piece 20 long is at distance 15.
CZMTrackObject* CZMTrackObject::FindAlongLane(CZMTrackObject* excluded, CZMTrackObject* alsoExcluded,
                                              CZMTrackPieceInstance* start, s32 lane, f32* distance, u32 classId,
                                              f32 at, f32 maximum, bool ahead) {
  CZMTrackObject* best = nullptr;
  f32 bestDistance = 0.0f;
  f32 walked = 0.0f;
  CZMTrackPieceInstance* current = start;
  f32 f = at;
  // A walk that meets more pieces than are alive goes round a loop that
  // does not pass the start piece: it ends there.
  const u32 limit = LivePieceCount();
  u32 steps = 0;
  while (current != nullptr) {
    const f32 length = TrackObjectLaneLength(current, static_cast<f32>(lane));
    for (s32 i = 0; i < current->GetObjectCount(); ++i) {
      CZMTrackObject* object = current->GetObjectAt(i);
      if (object == excluded || object == alsoExcluded || !IsOfClass(object, classId)) continue;
      if (!(object->GetLaneOverlap(static_cast<f32>(lane)) > 0.0f)) continue;
      // On the start piece, objects on the wrong side of the start get a negative distance and are
      // dropped by the test below.
      const f32 d = (ahead ? object->fraction - f : f - object->fraction) * length + walked;
      // Level with the start counts as ahead, not behind.
      const bool counted = ahead ? d >= 0.0f : d > 0.0f;
      // The whole list is scanned, so the nearest hit on the piece wins. At equal distances the
      // later one in the list is kept, unlike in FindOnPiece.
      if (counted && (best == nullptr || d <= bestDistance) && !IsDeslottedCar(object)) {
        best = object;
        bestDistance = d;
      }
    }
    if (ahead) {
      walked += (1.0f - f) * length;
      // Lane numbers can change from piece to piece. The new lane is read before current moves on,
      // and lane is replaced only after the old number has been used to find the next piece.
      const s32 nextLane = current->GetLaneTarget(lane);
      current = current->GetNextInstance(lane);
      lane = nextLane;
      f = 0.0f;
    } else {
      walked += f * length;
      // Backwards, the link names the lane that leads into this one. It has to be read while
      // current is still the piece being left.
      const CZMTrackLaneLink* link = current->GetLink(lane);
      const s32 previousLane = link != nullptr ? link->fromLane : 0;
      current = current->GetPreviousInstance(lane);
      lane = previousLane;
      // The previous piece is entered at its far end, so distances on it count down from fraction
      // 1.
      f = 1.0f;
    }
    // The maximum limits the walk, not the answer. With pieces 20 long, a start at fraction 0 and
    // a maximum of 30, the second piece is still searched, so a hit can lie up to 40 away.
    if (best != nullptr || current == start || !(maximum > 0.0f) || !(walked < maximum) || ++steps >= limit) break;
  }
  if (distance != nullptr) *distance = bestDistance;
  return best;
}

CZMTrackObject* CZMTrackObject::FindAhead(CZMTrackObject* excluded, CZMTrackPieceInstance* start, s32 lane,
                                          f32* distance, u32 classId, f32 at, f32 maximum,
                                          CZMTrackObject* alsoExcluded) {
  return FindAlongLane(excluded, alsoExcluded, start, lane, distance, classId, at, maximum, true);
}

CZMTrackObject* CZMTrackObject::FindBehind(CZMTrackObject* excluded, CZMTrackPieceInstance* start, s32 lane,
                                           f32* distance, u32 classId, f32 at, f32 maximum) {
  return FindAlongLane(excluded, nullptr, start, lane, distance, classId, at, maximum, false);
}

bool CZMTrackObject::Overlaps(CZMTrackObject* a, CZMTrackObject* b) {
  if (a == nullptr || b == nullptr || a->piece == nullptr || b->piece == nullptr) return false;
  const f32 dh = std::fabs(a->heightAboveTrack - b->heightAboveTrack);
  // The lower object must reach up past the base of the higher one. With bases at 0 and 2, a lower
  // object of height 3 touches and one of height 2 does not.
  CZMTrackObject* lower = a->heightAboveTrack < b->heightAboveTrack ? a : b;
  if (!(lower->GetHeight() > dh)) return false;
  const Extents ea = ExtentsOf(a);
  const Extents eb = ExtentsOf(b);
  CZMTrackPieceInstance* pa = a->piece;
  CZMTrackPieceInstance* pb = b->piece;
  // The lane coordinate is rounded to the nearest lane, 1.4 to 1 and 1.6 to 2, because the links
  // between pieces go by whole lanes.
  const s32 laneA = TrackObjectLaneOf(a->laneCoord);
  const s32 laneB = TrackObjectLaneOf(b->laneCoord);
  if (pa == pb) {
    if (!(b->GetLaneOverlap(a->laneCoord) > 0.0f)) return false;
    const f32 dist = std::fabs(b->fraction - a->fraction) * TrackObjectLaneLength(pa, a->laneCoord);
    // The ends that face each other decide: the rear of the object in front and the front of the
    // one behind. On a piece 40 long, fractions 0.25 and 0.3125 are 2.5 apart, which is a hit for
    // two objects with a reach of 2 each.
    if (b->fraction < a->fraction) return dist < ea.rear + eb.front;
    return dist < eb.rear + ea.front;
  }
  // The link has to hold from both sides, so a lane that runs into pb while pb's own lane leads
  // back to another piece does not count as a neighbour.
  if (pa->GetNextInstance(laneA) == pb && pb->GetPreviousInstance(laneB) == pa) {
    // Object b is measured on its own piece, so a's lane is first translated to the lane it
    // continues into there.
    if (!(b->GetLaneOverlap(static_cast<f32>(pa->GetLaneTarget(laneA))) > 0.0f)) return false;
    // What is left of a's piece plus what b has covered of its own: a at 0.75 of 8 and b at 0.125
    // of 8 are 2 + 1 = 3 apart.
    const f32 dist = b->fraction * TrackObjectLaneLength(pb, b->laneCoord) +
                     (1.0f - a->fraction) * TrackObjectLaneLength(pa, a->laneCoord);
    return dist < eb.rear + ea.front;
  }
  // The mirrored case with b on the piece behind, so the link's fromLane gives a's lane on that
  // piece and the rear of a meets the front of b.
  if (pa->GetPreviousInstance(laneA) == pb && pb->GetNextInstance(laneB) == pa) {
    const CZMTrackLaneLink* link = pa->GetLink(laneA);
    if (link == nullptr || !(b->GetLaneOverlap(static_cast<f32>(link->fromLane)) > 0.0f)) return false;
    const f32 dist = a->fraction * TrackObjectLaneLength(pa, a->laneCoord) +
                     (1.0f - b->fraction) * TrackObjectLaneLength(pb, b->laneCoord);
    return dist < ea.rear + eb.front;
  }
  // Objects more than one piece boundary apart do not collide, however long they are.
  return false;
}

// ---- Keywords ---------------------------------------------------------------------------

bool CZMTrackObject::ReadNumbers(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count, bool leadingComma) {
  return MAVOReadScriptNumbers(reader, values, count, leadingComma);
}

int CZMTrackObject::ScriptInitialLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  TrackObjectCurrent(reader)->initialLane = reader->ReadFloat();
  return 1;
}

int CZMTrackObject::ScriptInitialTrackFraction(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  TrackObjectCurrent(reader)->initialTrackFraction = reader->ReadFloat();
  return 1;
}

// The value is an id for FindById, not an index. The piece need not exist yet when the line is
// read, because PreStage1 looks it up again each frame while the object is off the track.
int CZMTrackObject::ScriptInitialTrackPiece(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  TrackObjectCurrent(reader)->initialTrackPiece = reader->ReadInt();
  return 1;
}

// PlaceAt copies the value on every placement, so it also counts for later ones, while PreStage1
// reads the other three only while the object is off the track.
int CZMTrackObject::ScriptInitialHeightAboveTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  TrackObjectCurrent(reader)->initialHeightAboveTrack = reader->ReadFloat();
  return 1;
}
