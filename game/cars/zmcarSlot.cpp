/*
 * Runs one frame of a slot car on its lane and poses its node in the world. Update picks the work
 * from the game phase and carState; UpdatePhysics then settles the speed, looks ahead for slide,
 * roll and take-off, advances the car and places it. The steps share members: piece, fraction and
 * laneCoord say where the car is, tilt carries slide and roll from FollowLane to PlaceOnLane, and
 * worldPoints follows the node. Their order matters, and carState is read again after the steps
 * that can throw the car off.
 */
#include "game/cars/zmcar.h"

#include <algorithm>
#include <cmath>

#include "engine/NDL/MAVONDLInterface.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcarInternal.h"

using namespace ZMCarDetail;

namespace {

// An unset hook matches no phase, so its branch in Update is simply skipped.
bool CarSlotIsPhase(u32 (*getter)(), u32 phase) { return getter != nullptr && getter() == phase; }

}  // namespace

// ---- The step on the slot ---------------------------------------------------------------

void CZMCar::LaneFrameHere() {
  // GetLaneFrame takes pointers, so it gets copies and the car's own position stays put. The
  // resulting laneSide, laneForward and laneUp live on the piece, not the car, so call this again
  // after the car moves and before reading them.
  f32 where = fraction;
  f32 lane = laneCoord;
  piece->GetLaneFrame(&where, &lane);
}

int CZMCar::Update(u32 phase) {
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  // This return and the collision-test one below also skip the clocks at the end, so race and lap
  // time stand still with the car.
  if (ndl->paused != 0) return MAVO_STAGE_CONTINUE;
  const ZMCarHooks& hooks = ZMGetCarHooks();
  // The debug collision test of the car's camera manager freezes a car that
  // is still on the track (no manager without the camera classes).
  if (carState != kStateCrashed && CZMPluginCameraManager::ms_classId != 0 &&
      CZMPluginCameraManager::IsCollisionTestOn(this) != 0) {
    return MAVO_STAGE_CONTINUE;
  }
  const ZMCarHooks::Race& race = hooks.race;
  const f32 dt = ndl->scaledFrameSteps;
  if (phase == CMAVOKel::StateIdB() || CarSlotIsPhase(race.goPhase, phase)) {
    ResetForRace(phase != CMAVOKel::StateIdB());
  } else if (CarSlotIsPhase(race.startPhase, phase)) {
    AdvanceAlongLane(0.0f);
    ComputeWorldPoints();
  } else if (CarSlotIsPhase(race.countdownPhase, phase)) {
    const bool autoBoost = RaceType() == 4 && race.specialRaceNumber != nullptr && race.specialRaceNumber() == 11;
    // Pressing the throttle during the countdown closes the boost window, except in race type 4
    // with special race number 11.
    if (throttle > 0.0f && !autoBoost) startBoostWindow = 0;
  } else if (CarSlotIsPhase(race.racingPhase, phase)) {
    UpdateRaceCounters();
    switch (carState) {
      case kStateOnSlot:
        UpdatePhysics(dt);
        break;
      case kStateCrashed:
        UpdateCrashed(dt);
        break;
      case kStateAirborne:
        UpdateAirborne(dt);
        break;
      case kStateStruckAhead:
        // The car sits out one racing frame without physics and is back on the slot for the next.
        carState = kStateOnSlot;
        break;
      default:
        break;
    }
    ComputeWorldPoints();
    UpdateLaps();
  }
  // -1 marks a clock that has not started. Raising it to 0 first makes a first frame of 0.02 read
  // 0.02 and not -0.98.
  if (raceTime == -1.0f) raceTime = 0.0f;
  raceTime += ndl->frameTime;
  lapTime += ndl->frameTime;
  return MAVO_STAGE_CONTINUE;
}

void CZMCar::UpdatePhysics(f32 dt) {
  // The handicap scales the distance covered, the meter and the lane change, but not speed itself;
  // FollowLane gets the plain dt.
  const f32 step = dt * GetHandicapFactor();
  // The limit is tested before adding, so the meter can end slightly above three steps.
  if (speed > 1.0f && meter < 3.0f * meterStep) meter += step / 60.0f;
  if (piece == nullptr) return;
  UpdateSpeed();
  LaneFrameHere();
  velocity = piece->laneForward * speed;

  ZMSurfacePoint lookPoint;
  CZMTrackPieceInstance* lookPiece = nullptr;
  FollowLane(dt, &lookPoint, &lookPiece);
  if (carState != kStateOnSlot) return;

  lookPiece->ComputeFrameAt(lookPoint);
  const NiPoint3 lookUp = lookPiece->frameUp;
  // Positive when the surface ahead falls away from the car's motion. With velocity (0, 10, 0) and
  // an up vector of (0, 0.1, 0.995) ahead, the dot product is 1.
  const f32 push = Handling(kSpeedModifier) * lookUp.Dot(velocity);
  if (piece->GetLaneAttribute(Truncated(laneCoord)) != kLaneMagnetic) {
    LeaveSurface(push);
    if (carState == kStateOnSlot) CheckPullOff(lookUp, push);
    if (carState != kStateOnSlot) return;
  }
  if (piece == nullptr) return;

  if (CZMCar* ahead = AdvanceAlongLane(speed * step)) HitCarAhead(ahead, step);

  LaneFrameHere();
  if (m_spNode != nullptr) {
    NiMatrix3 rotation;
    // Sets the plain lane rotation afresh each frame. PlaceOnLane multiplies its turns onto it, so
    // without this they would pile up from frame to frame.
    rotation.SetColumns(piece->laneSide, piece->laneForward, piece->laneUp);
    m_spNode->SetRotate(rotation);
    StampFrame();
  }

  // A reversing car turns about on its pin, faster the closer its centre
  // of gravity sits to the pin.
  const f32 lever = (points[kPinPoint] - points[kCGPoint]).Length();
  // The fixed 0.2 avoids dividing by a zero lever. Otherwise speed -2 with a lever of 40 turns
  // 0.05 radians a frame, so a half turn takes 63 frames.
  const f32 turnRate = lever == 0.0f ? 0.2f : std::fabs(speed / lever);
  if (speed < 0.0f) {
    reverseAngle = std::min(reverseAngle + turnRate, 3.1415f);
  } else {
    reverseAngle = std::max(reverseAngle - turnRate, 0.0f);
  }

  UpdateLaneChange(step);
  PlaceOnLane();
}

void CZMCar::UpdateSpeed() {
  if (bargeRequest != 0) throttle *= 0.9f;
  // Holds the old speed until the end of the speed step, where it becomes the difference that
  // pitches the shell.
  speedChange = speed;
  const s32 attribute = piece->GetLaneAttribute(Truncated(laneCoord));
  f32 boost = boostTimer != 0 ? 1.0f : 0.0f;
  // Timer and boost lane add up: either alone gives 1, both give 2.
  if (attribute == kLaneBoost) boost = boostTimer != 0 ? 2.0f : 1.0f;
  f32 accel = Handling(kAcceleration);
  f32 drive = std::max(throttle, 0.0f);
  const f32 top = topSpeed;
  // The cap is top speed plus the drag felt at that speed, because drag comes off before
  // acceleration goes on. With top 20, kDrag 0.001 and kDragC 0.1 the drag is 0.5 and the cap
  // 20.5.
  f32 cap = Handling(kDrag) * top * top + top + Handling(kDragC);
  f32 drag = Handling(kDragC) + Handling(kDrag) * speed * speed;
  if (throttle < 0.0f) drag += Handling(kBreaking) * -throttle;
  if (boost > 0.0f) {
    // Braking off a boost lane keeps the brake.
    if (attribute == kLaneBoost || throttle >= 0.0f) drive = 1.0f;
    accel = accel * CZMPickUpGlobalSetup::boostAccelFactor * boost;
    cap = cap * CZMPickUpGlobalSetup::boostSpeedFactor * boost;
  }
  // Comes after the boost, so a boosted car is slowed too. Drive also scales the cap: at full
  // throttle a cap of 20.5 becomes 10.25.
  if (attribute == kLaneSlow) {
    drive *= 0.5f;
    accel *= 0.5f;
  }
  LaneFrameHere();
  const f32 gravity = attribute == kLaneMagnetic ? CZMPickUpGlobalSetup::magnetGMod : 1.0f;
  speed += NiPoint3(0.0f, 0.0f, -Handling(kGTrackSpeed)).Dot(piece->laneForward) * gravity;
  // Drag slows the car towards 0 and never past it.
  if (speed >= drag) {
    speed -= drag;
  } else if (speed <= -drag) {
    speed += drag;
  } else {
    speed = 0.0f;
  }
  // Acceleration only ever raises the speed. A car already above its target loses speed through
  // drag and slope alone.
  if (speed < cap * drive && drive > 0.0f) speed = std::min(cap * drive, speed + accel);
  speedChange = speed - speedChange;

  if (shell != nullptr) {
    // A damped spring: the rate is pulled towards the speed change and updated before the angle.
    // It takes no dt, so its constants are per call.
    shellPitchRate =
        (speedChange * Handling(kShellPitchAmount) - (shellPitchRate * Handling(kShellPitchDampen) + shellPitchAngle)) *
            Handling(kShellPitchResponse) +
        shellPitchRate;
    shellPitchAngle += shellPitchRate;
    NiMatrix3 rotation = RotationAbout(shellPitchAngle, kAxisX) * RotationAbout(shellRollAngle, kAxisY);
    rotation.Reorthonormalize();
    shell->SetRotate(rotation);
  }
}

// Finds the point the car looks at, then works slide and roll into tilt. The piece handed back is
// never null, as an open end falls back to the car's own. It may crash the car, so the caller must
// check carState afterwards.
void CZMCar::FollowLane(f32 dt, ZMSurfacePoint* lookPoint, CZMTrackPieceInstance** lookPiece) {
  const f32 reach = speed * Handling(kSpeedModifier);
  CZMTrackPieceInstance* ahead = piece;
  f32 aheadFraction = fraction;
  f32 aheadLane = laneCoord;
  piece->MoveAlongLane(&ahead, &aheadFraction, &aheadLane, reach);
  if (ahead == nullptr) {
    // Past an open end the car looks at its own point.
    ahead = piece;
    aheadFraction = fraction;
    aheadLane = laneCoord;
  }
  *lookPiece = ahead;
  *lookPoint = SurfaceAt(ahead, aheadFraction, aheadLane);

  const f32 turn = piece->GetTurnAngle(reach, fraction, laneCoord);
  tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  const bool magnetic = piece->GetLaneAttribute(Truncated(laneCoord)) == kLaneMagnetic;

  if (Handling(kSlideAmount) != 0.0f && !magnetic) {
    // The threshold is a dead zone around straight running. With amount 2 and threshold 0.4, a
    // turn of 0.5 gives a target of 0.6 and a turn of 0.1 gives 0.
    const f32 target = turn > 0.0f ? std::max(turn * Handling(kSlideAmount) - Handling(kSlideThreshold), 0.0f)
                                   : std::min(turn * Handling(kSlideAmount) + Handling(kSlideThreshold), 0.0f);
    slideRate = (target - (slideRate * Handling(kSlideDampening) + slideAngle)) * Handling(kSlideResponse) + slideRate;
    slideAngle += slideRate * dt * std::fabs(speed / topSpeed);
    SendLaneSound(std::fabs(slideAngle) > 0.1f);
    if (slideAngle != 0.0f) {
      // A car alongside on the side of the slide holds the tail in.
      const s32 rounded = Rounded(laneCoord);
      s32 side = -1;
      if (slideAngle > 0.0f && rounded < piece->GetLaneCount() - 1) side = rounded + 1;
      if (slideAngle < 0.0f && rounded != 0) side = rounded - 1;
      if (side >= 0) {
        // The car is moved to the neighbouring lane just for the search and the overlap test, so
        // its real lane must be put back afterwards.
        const f32 savedLane = laneCoord;
        laneCoord = static_cast<f32>(side);
        const f32 range = 2.0f * GetLength();
        CZMTrackObject* found[2] = {
            FindAhead(this, piece, side, nullptr, CZMTrackObject::ms_classId, fraction, range),
            FindBehind(this, piece, side, nullptr, CZMTrackObject::ms_classId, fraction, range)};
        for (CZMTrackObject* other : found) {
          if (IsCar(other) && Overlaps(other, this) && static_cast<CZMCar*>(other)->carState != kStateCrashed) {
            slideAngle = 0.0f;
          }
        }
        laneCoord = savedLane;
      }
    }
    if (slideAngle != 0.0f) {
      // The extra 0.01 lets the clamped angle still exceed the fall-off angle; without it the
      // fall-off test below could never succeed.
      const f32 limit = Handling(kSlideFallOffAngle) + 0.01f;
      slideAngle = std::clamp(slideAngle, -limit, limit);
      tilt = tilt * NiQuaternion::FromAngleAxis(slideAngle, kAxisZ);
    }
  } else {
    SendLaneSound(false);
  }

  if (Handling(kRollAmount) != 0.0f && !magnetic) {
    ahead->ComputeFrameAt(*lookPoint);
    const f32 lift = ahead->frameUp.Dot(velocity);
    f32 target = 0.0f;
    if (turn > 0.0f) {
      target = turn * Handling(kRollAmount) - Handling(kRollThreshold);
      // Below the dead zone, a surface falling away can still start a roll: -0.2 plus a force of
      // 0.1 times a lift of 4 gives 0.2. The next line stops the target from changing sides.
      if (target < 0.0f) target += Handling(kRollTrackForce) * lift;
      if (target < 0.0f) target = 0.0f;
    } else {
      target = turn * Handling(kRollAmount) + Handling(kRollThreshold);
      if (target < 0.0f) target -= Handling(kRollTrackForce) * lift;
      if (target > 0.0f) target = 0.0f;
    }
    rollRate = (target - (rollRate * Handling(kRollDampening) + rollAngle)) * Handling(kRollResponse) + rollRate;
    rollAngle += rollRate;
    if (rollAngle != 0.0f) {
      const f32 limit = Handling(kRollFallOffAngle) + 0.01f;
      rollAngle = std::clamp(rollAngle, -limit, limit);
      tilt = tilt * NiQuaternion::FromAngleAxis(rollAngle, kAxisY);
    }
  }

  if (std::fabs(slideAngle) > Handling(kSlideFallOffAngle)) {
    // Counts frames in a row beyond the limit, and one frame within it starts over. A delay of 5
    // throws the car out on the sixth.
    slideCounter += 1.0f;
    if (slideCounter > Handling(kFallOffDelayCount)) {
      // Thrown out: the crashed-out step spins the car by a tenth of the
      // slide every frame.
      tilt = NiQuaternion::FromAngleAxis(slideAngle * 0.1f, kAxisZ);
      hitFlag = 0;
      velocity.z += std::fabs(slideAngle) * 0.5f;
      CrashOut();
    }
  } else {
    slideCounter = 0.0f;
  }

  const f32 input = laneChangeRollInput - turn;
  shellRollRate = (input * Handling(kShellRollAmount) - (shellRollRate * Handling(kShellRollDampen) + shellRollAngle)) *
                      Handling(kShellRollResponse) +
                  shellRollRate;
  // UpdateSpeed puts this angle on the shell, and it runs before FollowLane, so the roll shows one
  // frame later.
  shellRollAngle += shellRollRate;
}

// Turns the slide and roll springs round to find the speed whose target just reaches the fall-off
// angle. Threshold 0.2, fall-off 0.6, turn 0.02 and amount 2 give a reach of 20, which a speed
// modifier of 0.5 makes a speed of 40. Straight and magnetic lanes count as unlimited.
f32 CZMCar::GetSpeedLimitAt(CZMTrackPieceInstance* at, f32 lane, f32 where) {
  constexpr f32 kNoLimit = 10000.0f;
  if (at == nullptr || at->GetLaneAttribute(Truncated(lane)) == kLaneMagnetic) return kNoLimit;
  const f32 turn = std::fabs(at->GetTurnAngle(1.0f, where, lane));
  if (turn == 0.0f) return kNoLimit;
  f32 limit = Handling(kSlideAmount) != 0.0f
                  ? (Handling(kSlideThreshold) + Handling(kSlideFallOffAngle)) / (turn * Handling(kSlideAmount))
                  : kNoLimit;
  if (Handling(kRollAmount) != 0.0f) {
    limit = std::min(limit, (Handling(kRollThreshold) + Handling(kRollFallOffAngle)) / (turn * Handling(kRollAmount)));
  }
  return limit / Handling(kSpeedModifier);
}

void CZMCar::LeaveSurface(f32 push) {
  // A car that has landed where the lane still curves away under it rides
  // the rest of that curve: taking off again there lands it on its next
  // step (a jump and a landing every other frame over a hump).
  if (push <= Handling(kJumpThreshold)) pushLatch = 0;
  if (push > Handling(kJumpThreshold) && pushLatch == 0) {
    Launch(velocity.z);
  } else if ((piece->trackFlags & CZMTrackPieceInstance::kTrackFlagsHide) != 0 ||
             piece->GetLaneAttribute(Rounded(laneCoord)) == kLaneEnd) {
    // Off the end of a lane, or off a piece that is not there.
    Launch(0.1f);
  }
}

void CZMCar::CheckPullOff(const NiPoint3& up, f32 push) {
  // Matters only upside down, where the right side is negative for a positive constant: the track
  // must curve into the car hard enough to hold it. With up.z -1 and a constant of 2, a push of -3
  // holds and -1 falls.
  if (up.z < 0.0f && push > up.z * Handling(kGPullOffTrack)) CrashOut();
}

void CZMCar::PlaceOnLane() {
  if (m_spNode == nullptr || piece == nullptr) return;
  const NiPoint3 lanePoint = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord));
  m_spNode->SetTranslate(lanePoint - m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  NiQuaternion q = QuaternionOf(m_spNode->GetRotate());
  // Each turn is multiplied on the right, so it acts about the car's own axes after the lane
  // rotation.
  q = q * NiQuaternion::FromAngleAxis(reverseAngle, kAxisZ);
  q = q * tilt;
  if (landingPitch != 0.0f) {
    const f32 rate = Handling(kLandPitchRate);
    landingPitch = landingPitch > 0.0f ? std::max(landingPitch - rate, 0.0f) : std::min(landingPitch + rate, 0.0f);
    q = q * NiQuaternion::FromAngleAxis(landingPitch, kAxisX);
  }
  m_spNode->SetRotate(MatrixOf(q));
  // The rotation has changed, and with it the pin's offset, so the node is moved again to bring
  // the pin back onto the lane point.
  m_spNode->SetTranslate(lanePoint - m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  ComputeWorldPoints();
  // No car point may lie under the lane surface.
  LaneFrameHere();
  const NiPoint3 up = piece->laneUp;
  f32 clearance = -10.0f;
  // Finds the deepest point below the lane plane; positive means below. Points 0.1 and 0.3 under
  // it lift the whole car by 0.3.
  for (const NiPoint3& point : worldPoints) clearance = std::max(clearance, (lanePoint - point).Dot(up));
  if (clearance > 0.0f) {
    m_spNode->SetTranslate(m_spNode->GetTranslate() + up * clearance);
    ComputeWorldPoints();
  }
}

void CZMCar::ComputeWorldPoints() {
  if (m_spNode == nullptr) return;
  const NiMatrix3& rotation = m_spNode->GetRotate();
  const NiPoint3& translation = m_spNode->GetTranslate();
  for (s32 i = 0; i < kPointCount; ++i) worldPoints[i] = rotation.TimesVector(points[i]) + translation;
}
