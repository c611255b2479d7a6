/*
 * Flies pooled charges along the lanes of the placed track pieces and lets them strike the first
 * target in their way. StartUp gives a charge its hidden model, Take picks one from the back of
 * the instance list, Launch puts it on the track, and Update then moves it until a hit, its time
 * limit or the end of the track leads to Finish, which puts it back in the pool. Movement goes
 * through ZMWalkAlongLane, which changes the mover's piece, laneCoord and fraction in place;
 * callers follow it with PlaceOnTrack. The charge trail uses the same walk without targets and
 * asks to be deleted when its way ends.
 */
#include "game/TrackObject/CZMCharge.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"

namespace {

// A missing piece or piece type gives 0, which UsableLength rejects, so callers need no null test
// of their own.
f32 LaneLengthAt(const CZMTrackPieceInstance* piece, f32 laneCoord) {
  return piece != nullptr && piece->GetPiece() != nullptr ? piece->GetPiece()->GetLaneLength(laneCoord) : 0.0f;
}

// The comparison is false for NaN and isfinite rejects infinity, so the walk can divide by a
// length that passes.
bool UsableLength(f32 length) { return length > 0.0f && std::isfinite(length); }

// Bounds the walk: crossing more pieces than are placed would mean going round a closed track
// again. Without a registration the bound is 0 and a walk stops at the end of its first piece.
u32 PlacedPieceCount() {
  CMAVOKelRegistration* registration =
      CMAVOKelRegistrationManager::Get()->GetRegistration(CZMTrackPieceInstance::ms_classId);
  return registration != nullptr ? registration->InstanceCount() : 0;
}

// The nearest object ahead (behind) on the piece when it is a target; a
// non-target first in line hides everything beyond it on the piece.
CZMTrackObject* TargetOnPiece(CZMTrackObject* mover, ZMLaneTargetTest isTarget, f32 lower, f32 upper, bool ahead) {
  CZMTrackPieceInstance* piece = mover->GetTrackPiece();
  CZMTrackObject* found =
      ahead ? CZMTrackObject::FindNextOnPiece(mover, piece, CZMTrackObject::ms_classId, mover->laneCoord, lower, upper)
            : CZMTrackObject::FindPreviousOnPiece(mover, piece, CZMTrackObject::ms_classId, mover->laneCoord, lower,
                                                  upper);
  return found != nullptr && isTarget(found) ? found : nullptr;
}

}  // namespace

// Moves the mover by a signed distance, negative being backwards, and returns the object it
// stopped at or null. Whole pieces are crossed in the loop and the rest is done after it. With
// lanes 10 and 12 long, fraction 0.8 and distance 5, the first piece has 2 left, so 3 remain and
// the mover ends at 3 / 12 = 0.25 on the second. If the track runs out, the mover is left with a
// null piece, which callers must check.
CZMTrackObject* ZMWalkAlongLane(CZMTrackObject* mover, f32 distance, CZMTrackObject* shooter,
                                ZMLaneTargetTest isTarget) {
  // A NaN distance becomes a standstill. A distance of 0 skips the loop and returns null before
  // any search, so a mover that stands still hits nothing.
  f32 d = std::isnan(distance) ? 0.0f : distance;
  const bool ahead = d > 0.0f;
  const u32 budget = PlacedPieceCount();
  u32 crossed = 0;
  while (d != 0.0f && mover->GetTrackPiece() != nullptr) {
    CZMTrackPieceInstance* piece = mover->GetTrackPiece();
    const f32 length = LaneLengthAt(piece, mover->laneCoord);
    if (!UsableLength(length)) {
      // No length to move along: the walk ends at this piece's end.
      mover->fraction = ahead ? 1.0f : 0.0f;
      return nullptr;
    }
    const f32 left = (ahead ? 1.0f - mover->fraction : mover->fraction) * length;
    // A distance that just reaches the end stays on this piece, at fraction 1 or 0, and is handled
    // by the last stretch. Beyond this test the distance left over keeps its sign and cannot turn
    // the walk round.
    if (!(std::fabs(d) > left)) break;
    if (isTarget != nullptr) {
      // The whole rest of the piece is searched because the mover will leave it. Going ahead, the
      // upper bound lies slightly past 1 to take in objects standing at the very end.
      CZMTrackObject* hit = ahead ? TargetOnPiece(mover, isTarget, mover->fraction, 1.01f, true)
                                  : TargetOnPiece(mover, isTarget, 0.0f, mover->fraction, false);
      if (hit != nullptr && hit == shooter) {
        // Past the piece's end from the shooter: the nearest object on the
        // piece beyond the shooter, whatever it is.
        const s32 lane = static_cast<s32>(mover->laneCoord);
        hit = ahead ? CZMTrackObject::FindAhead(shooter, piece, lane, nullptr, CZMTrackObject::ms_classId,
                                                shooter->fraction, -1.0f, mover)
                    : CZMTrackObject::FindBehind(shooter, piece, lane, nullptr, CZMTrackObject::ms_classId,
                                                 shooter->fraction, -1.0f);
      }
      if (hit != nullptr) {
        // The mover stops level with the object and the rest of the distance is dropped.
        mover->fraction = hit->fraction;
        return hit;
      }
    }
    // Ends a walk whose distance is huge or infinite, which would otherwise circle a closed track
    // for a very long time or for good.
    if (crossed >= budget) {
      mover->fraction = ahead ? 1.0f : 0.0f;
      return nullptr;
    }
    ++crossed;
    // The lane index and both neighbours are read from the old piece before the mover is changed.
    // The cast drops any part between lanes: laneCoord 1.7 follows the link of lane 1, and the
    // mover arrives exactly on a lane.
    const s32 laneIndex = static_cast<s32>(mover->laneCoord);
    if (ahead) {
      d -= left;
      CZMTrackPieceInstance* next = piece->GetNextInstance(laneIndex);
      const s32 nextLane = piece->GetLaneTarget(laneIndex);
      mover->SetTrackPiece(next);
      mover->laneCoord = static_cast<f32>(nextLane);
      mover->fraction = 0.0f;
    } else {
      // The distance is negative here, so adding what was left brings it towards 0: -5 with 2 left
      // becomes -3.
      d += left;
      CZMTrackPieceInstance* previous = piece->GetPreviousInstance(laneIndex);
      const CZMTrackLaneLink* link = piece->GetLink(laneIndex);
      mover->SetTrackPiece(previous);
      // A missing link falls back to lane 0, so the link is never dereferenced when null.
      mover->laneCoord = static_cast<f32>(link != nullptr ? link->fromLane : 0);
      mover->fraction = 1.0f;
    }
  }
  CZMTrackPieceInstance* piece = mover->GetTrackPiece();
  if (piece == nullptr || d == 0.0f) return nullptr;
  // The last stretch, on the piece the walk has reached.
  const f32 length = LaneLengthAt(piece, mover->laneCoord);
  if (!UsableLength(length)) {
    mover->fraction = ahead ? 1.0f : 0.0f;
    return nullptr;
  }
  // The distance carries the sign, so one formula serves both directions: from 0.5 on a lane 10
  // long, -2 gives 0.3.
  const f32 end = mover->fraction + d / length;
  CZMTrackObject* hit = nullptr;
  if (isTarget != nullptr) {
    hit = ahead ? TargetOnPiece(mover, isTarget, mover->fraction, end, true)
                : TargetOnPiece(mover, isTarget, end, mover->fraction, false);
  }
  // When the shooter is the nearest object on this last stretch it is passed over and the mover
  // goes to the full end point, with no second search beyond the shooter as in the loop.
  if (hit != nullptr && hit != shooter) {
    mover->fraction = hit->fraction;
    return hit;
  }
  mover->fraction = end;
  return nullptr;
}

// Does nothing when there is no race world or its node is not an NiNode, so a model may be built
// before the world exists; Take calls this again for that reason.
void ZMAttachToRaceWorld(NiAVObject* node) {
  if (node == nullptr || CMAVOGameWorld::ms_classId == 0) return;
  auto* world =
      static_cast<CMAVOGameWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGameWorld::ms_classId, 1));
  auto* worldNode = world != nullptr ? NiKindCast<NiNode>(world->GetNode()) : nullptr;
  if (worldNode == nullptr) return;
  // Already in the world (under its node or one of its roots): left where
  // it is, so that it is neither listed twice nor taken off its root.
  for (NiNode* parent = node->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    if (parent == worldNode) return;
  }
  worldNode->AddChild(node);
}

// ---- The charge -------------------------------------------------------------------------

namespace {

constexpr MAVOScriptKeyword kChargeKeywords[] = {
    {"StartUp", CZMCharge::ScriptStartUp},
};
// One entry longer than the keywords, so a zeroed entry can close the table; InitScript passes it
// on without a count.
MAVOKelScriptMethod s_chargeMethods[std::size(kChargeKeywords) + 1] = {};

// The race phases the charges and mines act on (no race: none).
bool IsPhase(u32 (*phase)(), u32 argument) { return phase != nullptr && argument == phase(); }

}  // namespace

MAVO_DEFINE_CREATE(CZMCharge)

void CZMCharge::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_chargeMethods);
}

// The table is shared by the whole class, so the flag lets just the first call fill it.
void CZMCharge::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_chargeMethods, kChargeKeywords);
}

// The sound producer is created as a child of the charge and held through a reference. Without a
// sound class or producer the charge works silently, which is why users of GetSoundProducer test
// for null.
CZMCharge::CZMCharge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMTrackObject(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  if (CMAVOPluginSFXProducer::ms_classId != 0) {
    CMAVOKel* producer = CMAVOKelSystem::Get()->CreateObject(CMAVOPluginSFXProducer::ms_classId, this);
    if (producer != nullptr) soundProducer = CreateReference(producer);
  }
}

CZMCharge::~CZMCharge() = default;

CMAVOPluginSFXProducer* CZMCharge::GetSoundProducer() const {
  return soundProducer != nullptr ? static_cast<CMAVOPluginSFXProducer*>(soundProducer->GetTarget()) : nullptr;
}

// Counts only particle emitters among the children, so the sound producer does not shift the
// index. The child order matters: the first emitter is the flight trail, the second the burst at
// the end.
CAMAVOGameParticleEmitter* CZMCharge::Emitter(s32 index) {
  if (CMAVOGameParticleEmitter::ms_classId == 0) return nullptr;
  s32 seen = 0;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (!child->IsA(CMAVOGameParticleEmitter::ms_classId)) continue;
    if (seen++ == index) return static_cast<CAMAVOGameParticleEmitter*>(child);
  }
  return nullptr;
}

// Builds the model: a textured square facing the camera, with sides twice chargeSize, so 1.5 gives
// corners at -1.5 and 1.5 and a width of 3. Take passes over a charge until this has run, because
// it has no node.
void CZMCharge::StartUp() {
  const f32 s = CZMPickUpGlobalSetup::chargeSize;
  const NiPoint3 corners[4] = {{-s, -s, 0.0f}, {s, -s, 0.0f}, {s, s, 0.0f}, {-s, s, 0.0f}};
  NiTriShape* shape = ZMMakeEffectQuad(corners, false, CZMPickUpGlobalSetup::ChargeTexture().c_str());
  auto* texturing = static_cast<NiTexturingProperty*>(shape->GetPropertyByType(NiProperty::TEXTURING));
  if (texturing != nullptr) {
    NiTexturingPropertyMap* base = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
    if (base != nullptr && base->m_spTexture == nullptr) {
      // A texture that does not load leaves the square without a base map.
      texturing->SetMap(NiTexturingProperty::BASE_INDEX, nullptr);
      delete base;
    } else if (base != nullptr) {
      base->m_eClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
      base->m_eFilter = NiTexturingPropertyMap::FILTER_TRILERP;
    }
  }
  NiRefPtr<NiBillboardNode> billboard = MAVO_NEW NiBillboardNode;
  billboard->SetName(kModelName);
  billboard->SetMode(NiBillboardNode::ALWAYS_FACE_CAMERA);
  billboard->AddChild(shape);
  ZMAddEffectProperties(billboard, NiColor(1.0f, 1.0f, 1.0f), 1.0f, NiAlphaProperty::ALPHA_ONE,
                        NiAlphaProperty::TEST_NOTEQUAL);
  billboard->GetPropertyList().AddHead(NiRefPtr<NiProperty>(ZMMakeEffectZBuffer()));
  // Has to come before SetNode, while the charge still holds the node being replaced; this matters
  // when StartUp runs again.
  DetachOldNode();
  SetNode(billboard);
  ZMAttachToRaceWorld(billboard);
  // Follows the attaching and the property setup, so that the new node's own properties and those
  // above it are both in place when they are passed down.
  billboard->PropagateProperties();
  billboard->PropagateEffects();
  MakeDynamic();
  // The model stays hidden until Take shows it.
  billboard->SetAppCulled(true);
}

int CZMCharge::ScriptStartUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CZMCharge*>(reader->GetCurrentObject())->StartUp();
  return 1;
}

// The filter for the walk. A ghost car counts as a target here and is dealt with in HitTarget. An
// unarmed mine, or a pick-up that is no active obstacle or is still on hold, is refused, yet as
// the nearest object it still shields what stands behind it on the piece.
bool CZMCharge::IsTarget(CZMTrackObject* object) {
  if (object == nullptr) return false;
  if (CZMCar::ms_classId != 0 && object->IsA(CZMCar::ms_classId)) return true;
  if (CZMMine::ms_classId != 0 && object->IsA(CZMMine::ms_classId)) return static_cast<CZMMine*>(object)->IsArmed();
  if (CZMPickUp::ms_classId != 0 && object->IsA(CZMPickUp::ms_classId)) {
    auto* pickUp = static_cast<CZMPickUp*>(object);
    return pickUp->category == CZMPickUp::kObstacle && pickUp->active != 0 && pickUp->holdTimer == 0.0f;
  }
  return false;
}

// Picks from the back and moves the choice to the front, so idle charges go first and, when none
// is idle, the one taken longest ago is used again in mid-flight. With A, B, C in the list and no
// Finish between, the calls give C, B, A and then C again. Returns null if no charge has a model.
// The caller must follow up with Launch, since the charge has no place on the track yet.
CZMCharge* CZMCharge::Take() {
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId);
  if (registration == nullptr) return nullptr;
  // The pool keeps idle charges at the back; one without a model (its
  // StartUp never ran) is never handed out.
  CZMCharge* charge = nullptr;
  for (CMAVOKel* object = registration->LastInstance(); object != nullptr;
       object = registration->PrevInstance(object)) {
    auto* candidate = static_cast<CZMCharge*>(object);
    if (candidate->GetNode() != nullptr) {
      charge = candidate;
      break;
    }
  }
  if (charge == nullptr) return nullptr;
  registration->MoveInstanceToFront(charge);
  charge->finished = 0;
  // Update counts this down only while it is above 0, so a chargeTime of 0 means no time limit.
  charge->life = CZMPickUpGlobalSetup::chargeTime;
  ZMAttachToRaceWorld(charge->GetNode());
  charge->GetNode()->SetAppCulled(false);
  if (CAMAVOGameParticleEmitter* trail = charge->Emitter(0)) {
    trail->SetEjectionLeft(1000.0f);
    trail->UpdateNode();
    if (CAMAVOGameParticleEmitter* burst = charge->Emitter(1)) {
      // A reused charge may still have its burst running from the last flight, so it is emptied
      // and hidden here.
      burst->SetEjectionLeft(0.0f);
      if (burst->GetNode() != nullptr) burst->GetNode()->SetAppCulled(true);
    }
  }
  if (CMAVOPluginSFXProducer* producer = charge->GetSoundProducer()) {
    const ZMTuningSound& sound = CZMPickUpGlobalSetup::ChargeSound();
    producer->minRange = sound.minRange;
    producer->maxRange = sound.maxRange;
    producer->SetSFX(sound.name, 1, sound.volume);
  }
  return charge;
}

// Direction gives the sign of the movement, 1 for ahead and -1 for behind. The charge starts one
// shooter length away from the given place, and anything met on that first stretch is hit at once.
void CZMCharge::Launch(CZMTrackPieceInstance* at, CZMTrackObject* shooter, f32 lane, f32 where, f32 launchSpeed,
                       f32 direction) {
  SetTrackPiece(at);
  laneCoord = lane;
  fraction = where;
  // Speed briefly holds a distance: with a factor of 1, Move covers exactly this much. A shooter 4
  // long firing backwards gives -4. Without a shooter the distance is 0 and nothing is searched.
  speed = (shooter != nullptr ? shooter->GetLength() : 0.0f) * direction;
  CZMTrackObject* hit = Move(shooter, 1.0f);
  // The real speed replaces the distance before anything else can use it.
  speed = launchSpeed * direction;
  PlaceOnTrack(piece, laneCoord, fraction);
  // Comes last because the hit may end in Finish, which takes the charge off its piece and places
  // the burst where the charge now stands.
  if (hit != nullptr) HitTarget(hit);
}

// The factor is the frame time in Update, so speed 30 and a step of 0.02 move the charge 0.6.
// Update passes no shooter, so after the launch a charge can strike the car that fired it.
CZMTrackObject* CZMCharge::Move(CZMTrackObject* shooter, f32 factor) {
  return ZMWalkAlongLane(this, speed * factor, shooter, IsTarget);
}

// Finishes the charge for a struck car, pick-up or mine. Any other kind, which the search beyond
// the shooter can return, has no effect and the charge flies on from there.
void CZMCharge::HitTarget(CZMTrackObject* object) {
  if (object == nullptr) return;
  if (CZMCar::ms_classId != 0 && object->IsA(CZMCar::ms_classId)) {
    auto* car = static_cast<CZMCar*>(object);
    // A ghost car lets the charge through: it stays at the car and meets it
    // again on its next move.
    if (car->ghostFlag != 0) return;
    car->TakeHit();
    Finish();
  } else if (CZMPickUp::ms_classId != 0 && object->IsA(CZMPickUp::ms_classId)) {
    auto* pickUp = static_cast<CZMPickUp*>(object);
    // An obstacle that cannot collapse stays standing but still stops the charge.
    if (pickUp->collapsible != 0) pickUp->KnockDown();
    Finish();
  } else if (CZMMine::ms_classId != 0 && object->IsA(CZMMine::ms_classId)) {
    static_cast<CZMMine*>(object)->Explode();
    Finish();
  }
}

// Ends a flight with the burst and returns the charge to the pool. Afterwards its piece is null,
// so callers must look at finished before they touch the piece.
void CZMCharge::Finish() {
  if (CMAVOPluginSFXProducer* producer = GetSoundProducer()) producer->Stop();
  if (CAMAVOGameParticleEmitter* trail = Emitter(0)) {
    if (CAMAVOGameParticleEmitter* burst = Emitter(1)) {
      // The burst's node hangs under the charge's own: the charge's place
      // there is its origin, not its translation again.
      MoveNodeHere(burst->GetNode());
      burst->SetEjectionLeft(0.1f);
      burst->UpdateNode();
    }
    trail->SetEjectionLeft(0.0f);
  }
  // The back of the list is where Take looks first, so this charge is reused before those still
  // flying.
  if (CMAVOKelRegistration* registration = GetRegistration()) registration->MoveInstanceToBack(this);
  if (m_spNode != nullptr) m_spNode->SetAppCulled(true);
  // Takes the charge out of the lane searches, where it would hide objects behind it.
  SetTrackPiece(nullptr);
  finished = 1;
}

// Stops a charge without the burst and without changing the pool order. It leaves the piece set;
// Update clears it straight after, as finished is now 1.
void CZMCharge::Reset() {
  finished = 1;
  speed = 0.0f;
  life = 0.0f;
  if (CMAVOPluginSFXProducer* producer = GetSoundProducer()) producer->Stop();
  if (m_spNode != nullptr) m_spNode->SetAppCulled(true);
  if (CAMAVOGameParticleEmitter* trail = Emitter(0)) trail->SetEjectionLeft(0.0f);
  if (CAMAVOGameParticleEmitter* burst = Emitter(1)) {
    burst->SetEjectionLeft(0.0f);
    if (burst->GetNode() != nullptr) burst->GetNode()->SetAppCulled(true);
  }
}

// Runs one frame: reset, idle check, base step, time limit, movement, then the hit. The order lets
// a charge whose time is up finish where it stood, without moving or hitting anything more.
int CZMCharge::Update(u32 phase) {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  if (phase == CMAVOKel::StateIdB() || IsPhase(race.goPhase, phase)) Reset();
  if (finished != 0) {
    // An idle charge stays off the track: the base step would stand it on
    // the lane of its initial keys, where it hides the objects behind it
    // from the cars' and the charges' searches.
    if (piece != nullptr) SetTrackPiece(nullptr);
    return MAVO_STAGE_CONTINUE;
  }
  const int result = CZMTrackObject::PreStage1(phase);
  if (result != 0) return result;
  if (IsPhase(race.pausedPhase, phase)) {
    // Discards the time of a paused frame, so the charge does not jump ahead when the race goes
    // on.
    frameStep = 0.0f;
    return MAVO_STAGE_CONTINUE;
  }
  if (life > 0.0f) {
    life -= frameStep;
    if (life <= 0.0f) {
      Finish();
      return MAVO_STAGE_CONTINUE;
    }
  }
  CZMTrackObject* hit = Move(nullptr, frameStep);
  // The step is used up, so the same time cannot move the charge twice.
  frameStep = 0.0f;
  PlaceOnTrack(piece, laneCoord, fraction);
  if (hit != nullptr) HitTarget(hit);
  // Finished is tested first because a hit may already have ended the flight. The null test then
  // covers a walk that ran off the track, before the lane is asked whether it is hidden.
  if (finished == 0 && (piece == nullptr || piece->GetLaneAttribute(static_cast<s32>(laneCoord)) ==
                                                CZMTrackPieceInstance::kAttributeHidden)) {
    Finish();
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- The charge trail -------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMChargeTrail)

void CZMChargeTrail::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, nullptr);
}

CZMChargeTrail::CZMChargeTrail(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMTrackObject(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMChargeTrail::~CZMChargeTrail() = default;

// Moves like a charge but without a target test, so it passes through every object. It is not
// pooled: when it is finished, leaves the track or reaches a hidden lane, it asks for its own
// deletion through the return value.
int CZMChargeTrail::PreStage1(u32 argument) {
  const int result = CZMTrackObject::PreStage1(argument);
  if (result != 0) return result;
  if (IsPhase(ZMGetCarHooks().race.pausedPhase, argument)) {
    frameStep = 0.0f;
    return MAVO_STAGE_CONTINUE;
  }
  ZMWalkAlongLane(this, speed * frameStep, nullptr, nullptr);
  frameStep = 0.0f;
  PlaceOnTrack(piece, laneCoord, fraction);
  if (finished != 0 || piece == nullptr ||
      piece->GetLaneAttribute(static_cast<s32>(laneCoord)) == CZMTrackPieceInstance::kAttributeHidden) {
    return MAVO_STAGE_DELETE;
  }
  return MAVO_STAGE_CONTINUE;
}
