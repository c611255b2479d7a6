/*
 * Runs the mines of a race from a pool kept in the order of the class's instance list: Spawn takes
 * one from the back and moves it to the front, Deactivate hides it, takes it off the track and
 * moves it to the back. DropBehind arms one and places it with a single backward lane walk. From
 * then on Update counts its life down, repeats the walk and passes a hit on to the car, barrier or
 * other mine it reached. StartUp has to load the model first, since Spawn passes over a mine
 * without one.
 */
#include "game/TrackObject/CZMMine.h"

#include <iterator>

#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiQuaternion.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/SceneEffects/ZMExpandingBillBoard.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"

namespace {

constexpr MAVOScriptKeyword kMineKeywords[] = {
    {"StartUp", CZMMine::ScriptStartUp},
};
MAVOKelScriptMethod s_mineMethods[std::size(kMineKeywords) + 1] = {};

bool IsBillboardModel(NiAVObject* node) { return NiKindCast<NiBillboardNode>(node) != nullptr; }

}  // namespace

MAVO_DEFINE_CREATE(CZMMine)

void CZMMine::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_mineMethods);
}

void CZMMine::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_mineMethods, kMineKeywords);
}

CZMMine::CZMMine(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CZMTrackObject(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMMine::~CZMMine() = default;

int CZMMine::ScriptStartUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CZMMine*>(reader->GetCurrentObject())->StartUp();
  return 1;
}

void CZMMine::StartUp() {
  LoadNIFObject(kModelFile, kModelName);
  if (m_spNode != nullptr) {
    m_spNode->SetScale(0.2f);
    m_spNode->PropagateEffects();
  }
  // Explode depends on this child: a mine without a glow is spent by its first blast instead of
  // going back to the pool.
  if (ZMExpandingBillBoard::ms_classId != 0) {
    CMAVOKel* made = CMAVOKelSystem::Get()->CreateObject(ZMExpandingBillBoard::ms_classId, this);
    if (made != nullptr) {
      auto* glow = static_cast<ZMExpandingBillBoard*>(made);
      glow->Build(CMAVOString(kGlowTexture), NiPoint3(0.0f, 0.0f, 0.0f));
      glow->MakeDynamic();
    }
  }
  MakeDynamic();
  if (m_spNode != nullptr) m_spNode->SetAppCulled(true);
}

ZMExpandingBillBoard* CZMMine::Glow() {
  if (ZMExpandingBillBoard::ms_classId == 0) return nullptr;
  return static_cast<ZMExpandingBillBoard*>(FindChildByClass(ZMExpandingBillBoard::ms_classId));
}

CAMAVOGameParticleEmitter* CZMMine::Burst() {
  if (CMAVOGameParticleEmitter::ms_classId == 0) return nullptr;
  return static_cast<CAMAVOGameParticleEmitter*>(FindChildByClass(CMAVOGameParticleEmitter::ms_classId));
}

// Goes by kind and ignores state, so a barrier that is down or an idle mine passes too; Update
// asks IsPresent and IsArmed before it acts on such a hit.
bool CZMMine::IsTarget(CZMTrackObject* object) {
  if (object == nullptr) return false;
  if (CZMCar::ms_classId != 0 && object->IsA(CZMCar::ms_classId)) return true;
  if (ms_classId != 0 && object->IsA(ms_classId)) return true;
  return CZMPickUp::ms_classId != 0 && object->IsA(CZMPickUp::ms_classId) &&
         static_cast<CZMPickUp*>(object)->category == CZMPickUp::kObstacle;
}

bool CZMMine::IsMineField() {
  // A hook that is not set counts as no, so without the race hooks mines behave as in an ordinary
  // race.
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  return race.raceType != nullptr && race.raceType() == 4 && race.specialRaceNumber != nullptr &&
         race.specialRaceNumber() == 13;
}

CZMMine* CZMMine::Spawn() {
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId);
  if (registration == nullptr) return nullptr;
  // Billboard-model mines are never re-armed; a mine without a model (its
  // StartUp never ran or the model did not load) or one blown up for good
  // is never taken.
  CZMMine* mine = nullptr;
  // The pool order does the choosing: a walk from the back meets the mines put back by Deactivate
  // before those moved to the front when armed.
  for (CMAVOKel* object = registration->LastInstance(); object != nullptr;
       object = registration->PrevInstance(object)) {
    auto* candidate = static_cast<CZMMine*>(object);
    if (candidate->m_spNode != nullptr && !IsBillboardModel(candidate->m_spNode) && candidate->spent == 0) {
      mine = candidate;
      break;
    }
  }
  if (mine == nullptr) return nullptr;
  registration->MoveInstanceToFront(mine);
  mine->inactive = 0;
  mine->life = CZMPickUpGlobalSetup::spikeTime;
  ZMAttachToRaceWorld(mine->m_spNode);
  mine->m_spNode->SetAppCulled(false);
  return mine;
}

void CZMMine::Deactivate() {
  if (m_spNode != nullptr) m_spNode->SetAppCulled(true);
  SetTrackPiece(nullptr);
  if (CMAVOKelRegistration* registration = GetRegistration()) registration->MoveInstanceToBack(this);
  inactive = 1;
}

CZMTrackObject* CZMMine::PlaceAlongLane(CZMTrackObject* ignored, f32 factor) {
  CZMTrackObject* hit = ZMWalkAlongLane(this, speed * factor, ignored, IsTarget);
  // The walk leaves the new place in these three fields; this applies it to the model.
  if (hit == nullptr) PlaceOnTrack(piece, laneCoord, fraction);
  return hit;
}

bool CZMMine::DropBehind(CZMTrackObject* car) {
  // Tested before Spawn, so that no mine is taken out of the pool for a car that is off the track.
  if (car == nullptr || car->GetTrackPiece() == nullptr) return false;
  CZMMine* mine = Spawn();
  if (mine == nullptr) return false;
  mine->SetTrackPiece(car->GetTrackPiece());
  mine->laneCoord = car->laneCoord;
  mine->fraction = car->fraction;
  mine->PlaceOnTrack(car->GetTrackPiece(), car->laneCoord, car->fraction);
  // Speed is borrowed as a distance: a car of length 4 gives -4, which times the factor 1 is a
  // walk of 4 units backwards. The car is passed as the ignored object because the mine starts at
  // the car's own place. Speed then goes back to 0, so the mine stands still in later steps.
  mine->speed = -car->GetLength();
  mine->PlaceAlongLane(car, 1.0f);
  mine->speed = 0.0f;
  return true;
}

void CZMMine::Explode() {
  // A second hit before the mine's own next step must not start the blast again.
  if (spent != 0) return;
  ZMExpandingBillBoard* glow = Glow();
  const bool forGood = glow == nullptr || IsBillboardModel(m_spNode);
  // The effects are placed while the mine is still on its piece; Deactivate comes after them on
  // both ways out.
  if (glow != nullptr) {
    const NiPoint3 at = m_spNode != nullptr ? m_spNode->GetTranslate() : NiPoint3(0.0f, 0.0f, 0.0f);
    glow->SetPosition(at);
    glow->totalFrames = 20;
    glow->framesLeft = 20;
    glow->growthPerFrame = 0.5f;
    if (CAMAVOGameParticleEmitter* burst = Burst()) {
      MoveNodeHere(burst->GetNode());
      burst->StampFrame();
      burst->SetEjectionTime(0.05f);
      burst->SetEjectionLeft(0.05f);
      burst->Restart();
      burst->SetRate(500.0f);
    }
  }
  if (!forGood) {
    Deactivate();
    return;
  }
  // Blown up for good. The charge, mine or car that set it off may still
  // hold it and a walk may still visit it, so it is deleted by its own next
  // step; until then it is idle, hidden, off the track and never re-armed.
  Deactivate();
  spent = 1;
}

int CZMMine::Update(u32 phase) {
  if (spent != 0) return MAVO_STAGE_DELETE;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  // Race start and go signal both send mines to idle, except in the mine field, whose mines are
  // kept as they are.
  const bool restart = phase == CMAVOKel::StateIdB() || (race.goPhase != nullptr && phase == race.goPhase());
  if (restart && !IsMineField()) {
    inactive = 1;
    life = 0.0f;
    speed = 0.0f;
    if (m_spNode != nullptr) m_spNode->SetAppCulled(true);
  }
  if (inactive != 0) {
    // An idle mine stays off the track, as an idle charge does.
    if (piece != nullptr) SetTrackPiece(nullptr);
    return MAVO_STAGE_CONTINUE;
  }
  const int result = CZMTrackObject::PreStage1(phase);
  if (result != 0) return result;
  // The frame step is dropped during a pause, so paused time does not use up life.
  if (race.pausedPhase != nullptr && phase == race.pausedPhase()) {
    frameStep = 0.0f;
    return MAVO_STAGE_CONTINUE;
  }
  // A mine-field mine whose life has run out stays armed on its lane, but from the following step
  // on it leaves here, before the walk and the light spin.
  if (life <= 0.0f) return MAVO_STAGE_CONTINUE;
  life -= frameStep;
  // With life 2.5 and a frame step of 1, life goes 1.5, 0.5, -0.5 and the mine is put back in the
  // third step.
  if (life <= 0.0f && !IsMineField()) {
    Deactivate();
    return MAVO_STAGE_CONTINUE;
  }
  // Nothing is ignored here, so the car that dropped the mine can be hit by it as well.
  CZMTrackObject* hit = PlaceAlongLane(nullptr, frameStep);
  frameStep = 0.0f;
  if (hit != nullptr) {
    if (CZMCar::ms_classId != 0 && hit->IsA(CZMCar::ms_classId)) {
      auto* car = static_cast<CZMCar*>(hit);
      // A ghost car leaves the mine armed and on the track.
      if (car->ghostFlag == 0) {
        car->TakeHit();
        Deactivate();
      }
      return MAVO_STAGE_CONTINUE;
    }
    if (CZMPickUp::ms_classId != 0 && hit->IsA(CZMPickUp::ms_classId) && static_cast<CZMPickUp*>(hit)->IsPresent()) {
      static_cast<CZMPickUp*>(hit)->KnockDown();
      Deactivate();
      return MAVO_STAGE_CONTINUE;
    }
    if (hit->IsA(ms_classId) && static_cast<CZMMine*>(hit)->IsArmed()) {
      // The mine that was hit shows the blast; this one goes back to the pool without one.
      static_cast<CZMMine*>(hit)->Explode();
      Deactivate();
      return MAVO_STAGE_CONTINUE;
    }
  }
  if (piece == nullptr ||
      piece->GetLaneAttribute(static_cast<s32>(laneCoord)) == CZMTrackPieceInstance::kAttributeHidden) {
    Deactivate();
    return MAVO_STAGE_CONTINUE;
  }
  if (m_spNode != nullptr) {
    if (NiAVObject* lights = m_spNode->FindObjectByName(kLightsName)) {
      // The angle is worked out from the life left, so none has to be stored: 36 frame steps of
      // life make about 6.28 radians, one full turn.
      lights->SetRotate(NiQuaternion::FromAngleAxis(life * kLightSpin, NiPoint3(0.0f, 0.0f, 1.0f)).ToRotation());
    }
  }
  return MAVO_STAGE_CONTINUE;
}
