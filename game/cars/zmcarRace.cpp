/*
 * Prepares a car for a race and keeps its running state: timers, laps, the ghost, its handicap and
 * the held pick-up. ResetForRace clears the state, places the car on its starting piece and looks
 * up its nodes; the counters build on those values. UpdateRaceCounters runs the timers down in
 * frame steps and calls UpdatePeriodic about once a second, while UpdateLaps watches the track
 * distance and calls SwapGhost at the end of a lap. Race-wide facts come through optional hooks,
 * each tested for null and given a fallback. UsePickUp turns the held item into timers, launched
 * objects or a jump.
 */
#include "game/cars/zmcar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NiMain/NiNode.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/HUD/ZMInRaceGUIRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/zmcarInternal.h"

using namespace ZMCarDetail;

// ---- The race reset, race counters and pick-ups --------------------------------------

namespace {

// The first object of the name in the subtree (null: none).
NiAVObject* CarRaceFindNamed(NiAVObject* object, const char* name) {
  // The object itself is tested before its children, depth first; empty child slots end here as
  // null.
  if (object == nullptr) return nullptr;
  if (object->GetName() != nullptr && std::strcmp(object->GetName(), name) == 0) return object;
  if (NiNode* node = NiKindCast<NiNode>(object)) {
    for (u32 i = 0; i < node->GetArrayCount(); ++i) {
      if (NiAVObject* found = CarRaceFindNamed(node->GetAt(i), name)) return found;
    }
  }
  return nullptr;
}

// The node of a named child object (null without the child or its node).
NiAVObject* ChildNode(CMAVOKel* parent, const char* name) {
  CMAVOKel* child = parent->FindChildByName(name);
  // The class test has to come before the cast, since a child of that name can be of another
  // class.
  if (child == nullptr || !child->IsA(CMAVOKelGame::ms_classId)) return nullptr;
  return static_cast<CMAVOKelGame*>(child)->GetNode();
}

}  // namespace

void CZMCar::ResetForRace(bool startSignal) {
  // Motion.
  velocity = NiPoint3(0.0f, 0.0f, 0.0f);
  speed = throttle = 0.0f;
  wantedLane = 0;
  settledLane = 0.0f;
  carState = kStateOnSlot;
  airborneTimer = verticalSpeed = reverseAngle = 0.0f;
  slideAngle = slideRate = rollAngle = rollRate = 0.0f;
  shellPitchAngle = shellPitchRate = shellRollAngle = shellRollRate = 0.0f;
  speedChange = landingPitch = slideCounter = laneChangeRollInput = 0.0f;
  tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  // Counters and flags.
  lapCount = lapArmed = 0;
  previousTrackDistance = lapTime = 0.0f;
  // -1 marks a time not yet set; UpdateLaps tests bestLapTime for exactly this value.
  bestLapTime = raceTime = lastLapTime = -1.0f;
  heldPickUp = jumpCharges = boostTimer = 0;
  laneLockTimer = shieldTimer = 0.0f;
  shieldShown = 0;
  bargeRequest = bargedFlag = crashOnBounce = bouncedFlag = pushLatch = hitFlag = contactFlag = 0;
  handicapPlaces = 0;
  meter = 0.0f;
  meterStep = 15.0f;
  // Cleared so that UpdateLaps looks the manager up again on its next call.
  trackManager = nullptr;
  frontWheels = backWheels = shell = nullptr;
  // A false start in the countdown stays punished at the start signal.
  if (!startSignal) startBoostWindow = 1;

  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  s32 hits = 0;
  // A hook's count is used only if it returns non-zero. When both do, the free-for-all count wins;
  // when neither does, lives keeps its value.
  if (race.specialRaceHits != nullptr && race.specialRaceHits(&hits) != 0) lives = static_cast<s8>(hits);
  if (race.freeForAllHits != nullptr && race.freeForAllHits(&hits) != 0) lives = static_cast<s8>(hits);

  auto* start = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(initialTrackPiece, CZMTrackPieceInstance::ms_classId, 0));
  if (start != nullptr) PlaceOnTrack(start, initialLane, initialTrackFraction);
  frameStep = std::min(CMAVONDLInterface::Get()->scaledFrameSteps, kMaxFrameStep);
  if (piece != nullptr) {
    // Lap detection compares with the previous distance, so it has to start from the car's real
    // place and not from 0.
    previousTrackDistance = piece->GetTrackDistanceAt(fraction);
    AdvanceAlongLane(0.0f);
    ComputeWorldPoints();
  }

  if (m_spNode != nullptr) {
    frontWheels = CarRaceFindNamed(m_spNode, "frontwheels");
    backWheels = CarRaceFindNamed(m_spNode, "backwheels");
    shell = ChildNode(this, "shell");
    if (shell != nullptr) shell->SetName("AV Shell");
    if (NiAVObject* chassis = ChildNode(this, "chassis")) chassis->SetName("AV Chassis");
    bool selective = true;
    bool rigid = true;
    m_spNode->SetSelectiveUpdateFlags(selective, true, rigid);
    // Set again after the call above, so that these hold on the car's own node whatever that call
    // worked out. The wheels under it are rotated directly in UpdateRaceCounters and need their
    // transforms updated.
    m_spNode->SetSelectiveUpdateTransforms(true);
    m_spNode->SetSelectiveUpdateRigid(true);
    m_spNode->SetSelectiveUpdatePropertyControllers(false);
  }

  UpdatePeriodic();
  // The shared stagger spreads the once-per-second work of the cars over different frames.
  // Counting from 0, three cars start at 9, 18 and 27 and so refresh 9 steps apart.
  ms_secondStagger += 9.0f;
  secondCounter = ms_secondStagger;
  // The collision group outlives a reset, so it is filled once; a second pass would add the same
  // pieces again. Without a collision root the flag stays 0 and the next reset tries again.
  if (collisionsSetUp == 0) SetUpCollisions();
  UpdatePhysics(0.0f);

  // Time trial: the car records itself and a ghost with a lap replays it.
  if (auto* recorder = static_cast<CZMPluginCarRecorder*>(FirstChildOf(CZMPluginCarRecorder::ms_classId))) {
    recorder->StartRecording(this);
    CMAVOKel* ghost = CMAVOKelRegistrationManager::Get()->FindByName("ghost_car", CMAVOKelGame::ms_classId, 1);
    auto* ghostRecorder =
        ghost != nullptr ? static_cast<CZMPluginCarRecorder*>(ghost->FindChildByClass(CZMPluginCarRecorder::ms_classId))
                         : nullptr;
    if (ghostRecorder != nullptr && !ghostRecorder->IsEmpty()) ghostRecorder->StartPlayback(this);
  }
}

void CZMCar::UpdateRaceCounters() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  // While the cheat is on, this adds a lap on every call, not just once.
  if (raceTime > 5.0f && race.cheat != nullptr && race.cheat(5) != 0) ++lapCount;

  if (startBoostWindow != 0) {
    const s32 special = race.specialRaceNumber != nullptr ? race.specialRaceNumber() : 0;
    bool boost = false;
    if (RaceType() == 4 && (special == 11 || special == 12)) {
      // These special races start the computer cars with a boost.
      if (HasPlayerController()) {
        startBoostWindow = 0;
      } else {
        // This boost does not depend on throttle or time, so a computer car gets it on the first
        // call.
        boost = true;
      }
    } else if (raceTime > 0.5f) {
      // The window closes once raceTime passes 0.5. Until then a throttle above 0.75 earns the
      // boost, and taking it closes the window as well.
      startBoostWindow = 0;
    } else if (throttle > 0.75f) {
      boost = true;
    }
    if (boost) {
      // A start boost lasts half as long as the pick-up's boost in UsePickUp.
      boostTimer = static_cast<s32>(CZMPickUpGlobalSetup::boostTime * 0.5f);
      SendCarEvent(EventBoost());
      startBoostWindow = 0;
    }
  }

  // Comparing with the last value seen catches each source of a lane change, including a push by
  // another car. Several changes between two calls send one event.
  if (static_cast<f32>(wantedLane) != lastSeenWantedLane) {
    lastSeenWantedLane = static_cast<f32>(wantedLane);
    SendCarEvent(EventEngineRestart());
  }

  CZMTrackObject::PreStage1(0);

  if (throttle > 0.0f) {
    // The wheels turn by the throttle in radians per call, whatever the car's speed: 0.5 gives
    // about 29 degrees. Multiplying on the right keeps the turn about the wheels' own axis.
    const NiMatrix3 spin = RotationAbout(-throttle, kAxisX);
    if (frontWheels != nullptr) frontWheels->SetRotate(frontWheels->GetRotate() * spin);
    if (backWheels != nullptr) backWheels->SetRotate(backWheels->GetRotate() * spin);
  }

  const f32 t = CMAVONDLInterface::Get()->scaledFrameSteps;
  secondCounter += t;
  if (secondCounter > 60.0f) {
    // Subtracting 60 instead of clearing keeps the remainder, and with it the offset between the
    // cars.
    secondCounter -= 60.0f;
    UpdatePeriodic();
  }

  if (laneLockTimer > 0.0f) laneLockTimer = laneLockTimer > t ? laneLockTimer - t : 0.0f;
  if (boostTimer != 0) {
    const s32 whole = static_cast<s32>(t);
    // The boost counts whole steps: a step of 2.5 takes 2 off a timer of 10, while a timer of 2
    // goes straight to 0.
    boostTimer = static_cast<f32>(boostTimer) > t ? boostTimer - whole : 0;
  }
  if (shieldTimer > 0.0f) {
    if (shieldTimer > t) {
      shieldTimer -= t;
      // In the last 40 steps the shield flips between shown and hidden on each call, as a sign
      // that it is running out.
      if (shieldTimer < 40.0f) shieldShown ^= 1;
    } else {
      shieldTimer = 0.0f;
      // The flicker can end on either value, so the shield is hidden explicitly.
      shieldShown = 0;
    }
  }
}

void CZMCar::UpdateLaps() {
  if (piece == nullptr) return;
  if (trackManager == nullptr) {
    trackManager =
        static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
  }
  if (trackManager == nullptr) return;
  const f32 d = piece->GetTrackDistanceAt(fraction);
  const f32 length = trackManager->GetTrackLength();
  const bool freeForAll = RaceType() == 11;
  // The first crossing counts lap 1; on a lap shorter than 120 units the
  // threshold comes down so that the crossing still reaches it.
  if (!freeForAll && lapCount == 0 && d > std::min(100.0f, length * 5.0f / 6.0f)) lapCount = 1;
  // The distance falls as the car drives on and jumps back up at the line. On a lap of 600 the car
  // is armed between 100 and 500, and a crossing is a move from below 100 to above 500. Reversing
  // over the line and driving forward again counts no second lap, because the first crossing
  // disarmed it.
  if (d > length / 6.0f && d < length * 5.0f / 6.0f) lapArmed = 1;
  if (lapArmed != 0 && d > length * 5.0f / 6.0f && previousTrackDistance < length / 6.0f) {
    lapArmed = 0;
    if (!freeForAll) ++lapCount;
    const f32 frameTime = CMAVONDLInterface::Get()->frameTime;
    // The crossing frame is added before the times are stored, so that it belongs to the lap just
    // ended.
    lapTime += frameTime;
    raceTime += frameTime;
    if (bestLapTime == -1.0f || bestLapTime > lapTime) bestLapTime = lapTime;
    lastLapTime = lapTime;
    ZMHandLapToRaceGUIRoot(this);
    if (ZMGetCarHooks().lapCompleted != nullptr) ZMGetCarHooks().lapCompleted(this);
    SwapGhost();
    // Cleared last, so that the race display, the hook and the ghost swap still see the finished
    // lap on the car.
    lapTime = 0.0f;
  }
  previousTrackDistance = d;
}

void CZMCar::SwapGhost() {
  auto* recorder = static_cast<CZMPluginCarRecorder*>(FirstChildOf(CZMPluginCarRecorder::ms_classId));
  if (recorder == nullptr) return;
  auto* ghost = static_cast<CMAVOKelGame*>(
      CMAVOKelRegistrationManager::Get()->FindByName("ghost_car", CMAVOKelGame::ms_classId, 1));
  if (ghost == nullptr) return;
  auto* ghostRecorder = static_cast<CZMPluginCarRecorder*>(ghost->FindChildByClass(CZMPluginCarRecorder::ms_classId));
  if (ghostRecorder == nullptr) return;
  NiAVObject* node = ghost->GetNode();
  // A hidden ghost is shown from the first completed lap on; the update refreshes its node before
  // it is drawn.
  if (node != nullptr && node->GetAppCulled()) {
    node->SetAppCulled(false);
    node->Update(0.0f);
  }
  // The ghost always keeps the best lap.
  if (ghostRecorder->IsEmpty() || ghostRecorder->GetLastSampleTime() > recorder->GetLastSampleTime()) {
    ghostRecorder->SwapRecordings(recorder);
  }
  ghostRecorder->StartPlayback(this);
  recorder->StartRecording(this);
}

void CZMCar::UpdatePeriodic() {
  topSpeed = Handling(kTopSpeed);
  if (HasPlayerController()) return;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const s32 n = race.rankedCarCount != nullptr ? static_cast<s32>(race.rankedCarCount()) : 0;
  if (n <= 0) return;
  s32 best = -1;
  s32 worst = -1;
  if (!HumanPlaces(&best, &worst)) return;
  const s32 own = GetRacePosition();
  // Places are counted from the nearest human car. With humans in 3 and 5, a computer car in 1
  // gets -2, one in 8 gets 3 and one in 4 gets 0.
  if (own < best) {
    handicapPlaces = own - best;
  } else if (own > worst) {
    handicapPlaces = own - worst;
  } else {
    handicapPlaces = 0;
  }
}

void CZMCar::UsePickUp(s32 direction) {
  switch (heldPickUp) {
    case 3:
      boostTimer = static_cast<s32>(CZMPickUpGlobalSetup::boostTime);
      SendCarEvent(EventBoost());
      break;
    case 1:
      // Without a charge in the pool nothing is launched and nothing told.
      if (piece != nullptr) {
        if (CZMCharge* charge = CZMCharge::Take()) {
          // Half the car's own speed is added, so a charge fired at speed 2 leaves at 1 plus the
          // set speed.
          const f32 launchSpeed = speed * 0.5f + (direction == -1 ? CZMPickUpGlobalSetup::aftChargeSpeed
                                                                  : CZMPickUpGlobalSetup::chargeSpeed);
          charge->Launch(piece, this, laneCoord, fraction, launchSpeed, static_cast<f32>(direction));
          charge->life = CZMPickUpGlobalSetup::chargeTime;
          SendCarEvent(EventMissile());
          Rumble(0.25f, 0.5f);
        }
      }
      break;
    case 2: {
      SendCarEvent(EventLaneLockUsed());
      CMAVOKelInstanceIterator cars(ms_classId, 1);
      for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
        // The time is set, not added, so a second lock restarts the wait. The car using it is left
        // out.
        if (object != this) static_cast<CZMCar*>(object)->laneLockTimer = CZMPickUpGlobalSetup::laneLockTime;
      }
      break;
    }
    case 5:
      shieldShown = 1;
      shieldTimer = CZMPickUpGlobalSetup::sheildTime;
      break;
    case 4:
      // If nothing could be dropped there is no event, but the pick-up is still used up.
      if (CZMMine::DropBehind(this)) {
        SendCarEvent(EventSpike());
        Rumble(0.25f, 0.5f);
      }
      break;
    case 6:
      if (carState == kStateOnSlot) {
        Launch(CZMPickUpGlobalSetup::jumpVertical);
        if (m_spNode != nullptr) {
          const f32 angle = Handling(kJumpPickUpAngle) * 3.1415927f / 180.0f;
          // The tilt has to follow Launch, which sets the node's rotation from the lane and would
          // wipe it out.
          m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(angle, kAxisX));
        }
        // Launch scales the jump by the z of the surface's up vector, so a jump from an
        // overhanging surface points down and ends in a crash.
        if (verticalSpeed < 0.0f) CrashOut();
      }
      --jumpCharges;
      // Returning here keeps the pick-up held while charges remain: with 3, two uses return early
      // and the third clears it. A use off the slot costs a charge too.
      if (jumpCharges > 0) return;
      jumpCharges = 0;
      break;
    default:
      break;
  }
  heldPickUp = 0;
}

void CZMCar::DumpPickUp() {
  SendCarEvent(EventPickUpDiscarded());
  if (heldPickUp == 6) jumpCharges = 0;
  heldPickUp = 0;
}

// Gives the best and worst place among the cars under player control. Returns false, with both at
// -1, when there are none.
bool CZMCar::HumanPlaces(s32* best, s32* worst) {
  *best = -1;
  *worst = -1;
  CMAVOKelInstanceIterator cars(ms_classId, 1);
  for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    if (!car->HasPlayerController()) continue;
    const s32 place = car->GetRacePosition();
    if (*best < 0 || place < *best) *best = place;
    if (*worst < 0 || place > *worst) *worst = place;
  }
  return *best >= 0;
}

s32 CZMCar::GetRacePosition() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  // Without the hook each car reports 0, which is also the leader's place.
  if (race.positionOfCar == nullptr) return 0;
  return static_cast<s32>(race.positionOfCar(static_cast<u32>(id)));
}

f32 CZMCar::GetHandicapFactor() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  f32 factor = 1.0f;
  // A hook that returns 0 may still have written to factor, so it is put back to 1.
  if (race.speedFactor == nullptr || race.speedFactor(&factor) == 0) factor = 1.0f;
  if (HasPlayerController()) return factor;
  const s32 n = race.rankedCarCount != nullptr ? static_cast<s32>(race.rankedCarCount()) : 0;
  if (n <= 0) return factor;
  s32 leader = -1;
  s32 last = -1;
  if (!HumanPlaces(&leader, &last)) return factor;
  const s32 own = GetRacePosition();
  const f32 count = static_cast<f32>(n);
  const f32 power = CZMPickUpGlobalSetup::raceHandicapFactor;
  // A computer car ahead of the human leader is slowed. With 8 cars, the leader in 2 and this car
  // in 0, the ratio is 8 / 10 = 0.8, which is then raised to the handicap power; a power of 0
  // switches the effect off.
  if (own < leader) return factor * std::pow(count / (count + static_cast<f32>(leader - own)), power);
  if (own > last) return factor * std::pow((count + static_cast<f32>(own - leader)) / count, power);
  return factor;
}
