/*
 * Moves a car along the track, resolves contact with the cars around it and shifts it between
 * lanes. AdvanceAlongLane makes a step and returns the car it ran into after undoing that step;
 * HitCarAhead shares out the speeds of two cars in contact and moves the other one through
 * AdvanceAlongLane in turn. A lane change starts with a write to wantedLane; UpdateLaneChange then
 * slides laneCoord towards it call by call and, if the lane is taken, either barges with TryBarge
 * and PushSideways or turns back to settledLane.
 */
#include "game/cars/zmcar.h"

#include "game/CarEffects/ZMCarEffectsRegistration.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/cars/zmcarInternal.h"
#include "platform/os/OSRandom.h"
#include "platform/os/os.h"

using namespace ZMCarDetail;

// ---- Moving across pieces, cars ahead, lane changes -----------------------------------

CZMCar* CZMCar::AdvanceAlongLane(f32 d) {
  if (piece == nullptr) return nullptr;
  CZMTrackPieceInstance* const startPiece = piece;
  const f32 startFraction = fraction;
  const f32 startLane = laneCoord;
  const s32 startWanted = wantedLane;
  const f32 startSettled = settledLane;

  // The wanted lane, the settled lane and the lane coordinate each follow
  // the lane links (which may renumber them).
  CZMTrackPieceInstance* wantedPiece = startPiece;
  f32 wantedFraction = startFraction;
  f32 wanted = static_cast<f32>(wantedLane);
  startPiece->MoveAlongLane(&wantedPiece, &wantedFraction, &wanted, d);
  CZMTrackPieceInstance* settledPiece = startPiece;
  f32 settledFraction = startFraction;
  f32 settled = settledLane;
  startPiece->MoveAlongLane(&settledPiece, &settledFraction, &settled, d);
  CZMTrackPieceInstance* reached = startPiece;
  f32 reachedFraction = startFraction;
  f32 reachedLane = laneCoord;
  startPiece->MoveAlongLane(&reached, &reachedFraction, &reachedLane, d);

  // The wanted lane decides where the car ends up. If a branch takes the settled or the current
  // lane to another piece, the wanted lane replaces it, so that all three belong to the same
  // piece.
  if (wantedPiece != nullptr) {
    wantedLane = Truncated(wanted);
    settledLane = settledPiece != wantedPiece ? static_cast<f32>(wantedLane) : settled;
    if (reached != wantedPiece) {
      reached = wantedPiece;
      reachedFraction = wantedFraction;
      reachedLane = static_cast<f32>(wantedLane);
    }
    SetTrackPiece(reached);
    fraction = reachedFraction;
    laneCoord = reachedLane;
  } else {
    // Off the end of the track: the car stops at the end of its piece and
    // keeps its lanes (an unlinked lane leads to no lane).
    fraction = d > 0.0f ? 1.0f : 0.0f;
  }

  const f32 range = 2.0f * GetLength();
  const s32 lane = Truncated(laneCoord);
  bool ahead = true;
  CZMTrackObject* met = FindAhead(this, piece, lane, nullptr, CZMTrackObject::ms_classId, fraction, range);
  if (met == nullptr || !Overlaps(met, this)) {
    ahead = false;
    met = FindBehind(this, piece, lane, nullptr, CZMTrackObject::ms_classId, fraction, range);
    if (met != nullptr && !Overlaps(met, this)) met = nullptr;
  }
  if (met == nullptr) return nullptr;
  if (IsCar(met)) {
    auto* other = static_cast<CZMCar*>(met);
    // A crashed car, or one that overlaps from behind, does not stop this car: the step already
    // made stands.
    if (other->carState == kStateCrashed || !ahead) return nullptr;
    if (d <= 0.0f && carState != kStateAirborne && other->carState != kStateAirborne) OSReport(" jumping assert \n");
    // Piece, fraction and lanes go back together, because lane numbers may only be valid on the
    // piece they were read from.
    SetTrackPiece(startPiece);
    fraction = startFraction;
    laneCoord = startLane;
    wantedLane = startWanted;
    settledLane = startSettled;
    return other;
  }
  // A charge or an armed mine this car is catching up with hits it (a ghost
  // passes through).
  if (ghostFlag != 0) return nullptr;
  if (CZMCharge::ms_classId != 0 && met->IsA(CZMCharge::ms_classId)) {
    auto* charge = static_cast<CZMCharge*>(met);
    if (charge->speed < d && charge->finished == 0) {
      // A shield or a spare life can absorb the hit inside TakeHit, but the charge is used up
      // either way.
      TakeHit();
      charge->Finish();
    }
  } else if (CZMMine::ms_classId != 0 && met->IsA(CZMMine::ms_classId)) {
    auto* mine = static_cast<CZMMine*>(met);
    if (mine->speed < d && mine->IsArmed()) {
      TakeHit();
      SendCarEvent(EventCrashOut());
      mine->Explode();
    }
  }
  return nullptr;
}

void CZMCar::HitCarAhead(CZMCar* other, f32 step) {
  Rumble(0.25f, 0.5f);
  other->Rumble(0.25f, 0.5f);
  const f32 diff = speed - other->speed;
  carState = kStateStruckAhead;
  // The cars trade speeds, with a loss for this one: at 2.0 against 1.5, diff is 0.5, this car
  // drops to 1.5 * 0.8 = 1.2 and the other rises to 2.0. An airborne car ahead keeps its own
  // speed.
  speed = (speed - diff) * 0.8f;
  if (other->carState == kStateAirborne) {
    Bounce(0.0f);
    return;
  }
  // The result is dropped: if the pushed car meets a further car, its step is undone and just its
  // speed changes.
  other->AdvanceAlongLane(diff * step);
  other->speed += diff;
  if (!(shieldTimer > 0.0f) || other->piece == nullptr) return;
  // A shielded car knocks the car ahead aside, up or down at random.
  const bool up = (OSRandom() & 1) == 0;
  const s32 lane = Rounded(other->laneCoord);
  // This test comes before the lane lock, so a locked car in an outer lane is still thrown out.
  // With four lanes that means lane 3 going up or lane 0 going down.
  if ((up && lane >= other->piece->GetLaneCount() - 1) || (!up && lane <= 0)) {
    other->CrashOut();
    return;
  }
  if (other->laneLockTimer > 0.0f || other->piece->GetLaneAttribute(lane) == kLaneLock) return;
  other->wantedLane = up ? lane + 1 : lane - 1;
}

void CZMCar::UpdateLaneChange(f32 step) {
  const f32 old = laneCoord;
  const f32 wanted = static_cast<f32>(wantedLane);
  laneChangeRollInput = (wanted - laneCoord) * Handling(kShellLaneChangeRollModifier);
  // The exact comparison works because the slide below snaps to the wanted lane once it reaches or
  // passes it.
  if (wanted == laneCoord) {
    settledLane = laneCoord;
    bargedFlag = 0;
    crashOnBounce = 0;
    return;
  }
  const f32 move = Handling(kLaneChangeSpeed) * step;
  if (wanted > laneCoord) {
    laneCoord += move;
    if (laneCoord >= wanted) {
      laneCoord = wanted;
      bargeRequest = 0;
    }
  } else {
    laneCoord -= move;
    if (laneCoord <= wanted) {
      laneCoord = wanted;
      bargeRequest = 0;
    }
  }

  // What stands in the lane the car is moving into.
  const f32 range = 2.0f * GetLength();
  const s32 target = Rounded(wanted);
  CZMTrackObject* found[2] = {FindAhead(this, piece, target, nullptr, CZMTrackObject::ms_classId, fraction, range),
                              FindBehind(this, piece, target, nullptr, CZMTrackObject::ms_classId, fraction, range)};
  CZMCar* blockingCar = nullptr;
  bool blocked = false;
  for (CZMTrackObject* object : found) {
    if (IsCar(object) && Overlaps(object, this) && static_cast<CZMCar*>(object)->carState != kStateCrashed) {
      blockingCar = static_cast<CZMCar*>(object);
      blocked = true;
      break;
    }
  }
  // A present obstacle or ramp blocks the change (none without pick-ups).
  for (s32 i = 0; i < 2 && !blocked && CZMPickUp::ms_classId != 0; ++i) {
    blocked = found[i] != nullptr && Overlaps(found[i], this) && CZMPickUp::IsBlockingObstacle(found[i]) != 0;
  }
  if (!blocked) return;

  s32 bounce = 0;
  // Without a shield one lane change allows one barge: bargedFlag stays set until the car has
  // arrived in its wanted lane.
  if (blockingCar != nullptr && (shieldTimer > 0.0f || (bargeRequest != 0 && bargedFlag == 0))) {
    bounce = TryBarge(blockingCar, old < laneCoord ? 1 : -1);
  } else {
    bounce = ghostFlag != 0 ? 0 : 1;
  }
  if (bounce == 0) return;

  const bool offSlot = carState == kStateCrashed || carState == kStateAirborne;
  if (old > laneCoord) {
    Rumble(0.25f, 0.5f);
    if (speed * 60.0f > 10.0f) ZMCarBargeSparks(this, NiPoint3(-6.0f, 1.0f, 3.0f), offSlot ? 0.0f : 0.1f);
    ZMCarBargeLight(this, NiPoint3(-8.0f, 0.0f, 3.0f), 0);
    SendCarEvent(EventBarge());
  } else if (old < laneCoord) {
    Rumble(0.25f, 0.5f);
    if (speed * 60.0f > 10.0f) {
      const f32 rate = offSlot || heightAboveTrack > 0.001f ? 0.0f : 0.1f;
      ZMCarBargeSparks(this, NiPoint3(6.0f, 1.0f, 3.0f), rate);
    }
    ZMCarBargeLight(this, NiPoint3(8.0f, 0.0f, 3.0f), 20);
    SendCarEvent(EventBarge());
  }
  // Undo this call's slide and head back: a car settled in lane 1 and blocked at 1.4 on its way to
  // 2 stays at 1.4 and aims for 1 again.
  laneCoord = old;
  wantedLane = Truncated(settledLane);
  // PushSideways sets this flag, so a car barged towards an occupied lane crashes instead of
  // sliding back.
  if (crashOnBounce != 0) CrashOut();
}

// Returns 0 when the blocker is pushed away and 1 when this car has to bounce off it.
s32 CZMCar::TryBarge(CZMCar* blocker, s32 direction) {
  if (blocker->shieldTimer > 0.0f || blocker->ghostFlag != 0) return 1;
  // The meter must exceed one step: with a step of 15, exactly 15 does not pay for a barge.
  if (!(meter > meterStep) && !(shieldTimer > 0.0f)) return 1;
  // At most one barge per second of lap time.
  if (!(lapTime < lastBargeTime || lapTime > lastBargeTime + 1.0f)) return 1;
  blocker->PushSideways(direction);
  // A shielded barge is free: it takes no meter and does not start the one-second wait.
  if (shieldTimer != 0.0f) return 0;
  bargedFlag = 1;
  meter -= meterStep;
  lastBargeTime = lapTime;
  return 0;
}

void CZMCar::PushSideways(s32 direction) {
  if (direction == 0 || piece == nullptr) return;
  const s32 lane = Rounded(laneCoord) + direction;
  if (lane >= 0 && lane < piece->GetLaneCount()) {
    wantedLane = lane;
    crashOnBounce = 1;
    return;
  }
  // Pushed past the edge of the track: thrown off.
  LaneFrameHere();
  // The push is added before CrashOut, which leaves velocity alone, and UpdateCrashed then carries
  // the car along it.
  velocity += piece->laneUp + piece->laneSide * (static_cast<f32>(direction) / 4.0f);
  CrashOut();
}
