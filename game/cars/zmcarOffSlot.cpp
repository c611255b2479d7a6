#include "game/cars/zmcar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NiMain/NiLODNode.h"
#include "NiMain/NiNode.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcarInternal.h"
#include "platform/os/OSRandom.h"

using namespace ZMCarDetail;

namespace {

bool FreeForAll() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  return race.freeForAll != nullptr && race.freeForAll() != 0;
}

// The spin vector of a quaternion: its axis times its angle.
NiPoint3 SpinOf(const NiQuaternion& q) {
  f32 angle = 0.0f;
  NiPoint3 axis;
  q.ToAngleAxis(angle, axis);
  return axis * angle;
}

// Collision propagation on for the object and its subtree: contacts are
// found between triangles.
void SwitchOnCollisions(NiAVObject* object) {
  if (object == nullptr) return;
  object->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  if (NiNode* node = NiKindCast<NiNode>(object)) {
    for (u32 i = 0; i < node->GetArrayCount(); ++i) SwitchOnCollisions(node->GetAt(i));
  }
}

}  // namespace

// ---- Leaving the slot -------------------------------------------------------------------

void CZMCar::Launch(f32 verticalVelocity) {
  carState = kStateAirborne;
  heightAboveTrack = 0.2f;
  airborneTimer = 0.0f;
  if (piece != nullptr) {
    piece->ComputeFrameAt(SurfaceAt(piece, fraction, laneCoord));
    verticalSpeed = verticalVelocity * piece->frameUp.z;
  }
  SendCarEvent(EventJump());
  if (m_spNode != nullptr && piece != nullptr) {
    LaneFrameHere();
    NiMatrix3 rotation;
    rotation.SetColumns(piece->laneSide, piece->laneForward, piece->laneUp);
    m_spNode->SetRotate(rotation);
    StampFrame();
  }
  bouncedFlag = 0;
}

void CZMCar::UpdateAirborne(f32 dt) {
  if (piece == nullptr) return;
  LaneFrameHere();
  const NiPoint3 forward = piece->laneForward;
  const f32 h = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  const f32 hf = std::sqrt(forward.x * forward.x + forward.y * forward.y);
  if (h > 0.0f && hf > 0.0f && hitFlag == 0 && bouncedFlag == 0) {
    // Flying off the line of the lane ends in a crash.
    const f32 cosine = (velocity.x * forward.x + velocity.y * forward.y) / (h * hf);
    if (cosine < 0.95f) {
      CrashOut();
      return;
    }
  }
  const f32 along = hf < 0.5f ? 2.0f * h : h / hf;
  speed = speed > 0.0f ? along : -along;

  const f32 z0 = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord)).z;
  if (CZMCar* other = AdvanceAlongLane(speed * dt)) {
    if (other->carState == kStateOnSlot) {
      CrashOut();
      return;
    }
    const bool rising = verticalSpeed > 0.0f;
    if ((rising && other->heightAboveTrack > heightAboveTrack) ||
        (!rising && other->heightAboveTrack <= heightAboveTrack)) {
      Bounce(0.0f);
    }
  }
  const f32 dz = z0 - piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord)).z;
  verticalSpeed -= Handling(kGJumpFall) * dt;
  heightAboveTrack += verticalSpeed * dt + dz;

  if (hitFlag == 0 && heightAboveTrack <= 0.1f) {
    if (piece->GetLaneAttribute(Rounded(laneCoord)) == kLaneEnd) {
      // No lane to land on: the car falls past it and crashes.
      if (heightAboveTrack > -1.0f) return;
      CrashOut();
      return;
    }
    Rumble(0.5f, 1.0f);
    LaneFrameHere();
    if (m_spNode != nullptr) {
      const NiPoint3 carForward = m_spNode->GetRotate().GetColumn(1);
      landingPitch = -carForward.Cross(piece->laneForward).Dot(piece->laneSide);
    }
    if (-verticalSpeed > Handling(kJumpParticleThreshold) + std::fabs(dz)) ZMCarLandingDust(this);
    if (-verticalSpeed > Handling(kJumpBounceThreshold) + dz) {
      Bounce(dz);
      bouncedFlag = 1;
      if (verticalSpeed + dz > Handling(kJumpBounceLimit)) verticalSpeed = Handling(kJumpBounceLimit) - dz;
    } else {
      carState = kStateOnSlot;
      pushLatch = 1;
      SendCarEvent(EventLanding());
      heightAboveTrack = 0.0f;
      const f32 length = velocity.Length();
      speed = speed > 0.0f ? length : -length;
    }
  }

  if (m_spNode == nullptr) {
    if (hitFlag != 0) UpdateReslotTimer();
    return;
  }
  // The pin over the lane point, raised by the height along the lane's up.
  LaneFrameHere();
  const NiPoint3 lanePoint = piece->GetLanePointWorld(SurfaceAt(piece, fraction, laneCoord));
  m_spNode->SetTranslate(lanePoint + piece->laneUp * heightAboveTrack -
                         m_spNode->GetRotate().TimesVector(points[kPinPoint]));
  if (hitFlag == 0) {
    const f32 turn = -Handling(kJumpPitchRate) * CMAVONDLInterface::Get()->scaledFrameSteps;
    m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(turn, kAxisX));
  } else {
    UpdateReslotTimer();
  }
}

void CZMCar::Bounce(f32 drop) {
  const f32 previous = verticalSpeed;
  verticalSpeed = (verticalSpeed - drop) * -Handling(kJumpBounceElasticity);
  heightAboveTrack = heightAboveTrack + drop - previous;
  landingPitch = -landingPitch;
  if (m_spNode != nullptr) m_spNode->SetRotate(MatrixOf(QuaternionOf(m_spNode->GetRotate())));
}

void CZMCar::CrashOut() {
  airborneTimer = 0.0f;
  boostTimer = 0;
  carState = kStateCrashed;
  ZMCarTrailEjection(this, 0.0f);
  if (FreeForAll() && lives > 0) --lives;
  // A crash costs meter steps unless the meter is full.
  if (meter < 3.0f * meterStep) {
    if (meter > 2.0f * meterStep) {
      meter = 2.0f * meterStep;
    } else if (meter > meterStep) {
      meter = meterStep;
    } else {
      meter = 0.0f;
    }
  }
  CZMPluginCameraManager::SelectForCar(this, "offtrackcam1", 0);
}

void CZMCar::UpdateCrashed(f32 dt) {
  if (m_spNode != nullptr) {
    f32 angle = 0.0f;
    NiPoint3 axis;
    tilt.ToAngleAxis(angle, axis);
    NiMatrix3 rotation = m_spNode->GetRotate() * RotationAbout(angle * dt, axis);
    rotation.Reorthonormalize();
    m_spNode->SetRotate(rotation);
    if (carState == kStateCrashed && collisionsSetUp != 0) {
      contactFlag = 0;
      // The node's velocity reaches the collider below it through the
      // world-velocity pass that the collision set-up switched on.
      m_spNode->SetVelocity(velocity);
      m_spNode->Update(0.0f, true);
      collisionGroup.TestCollisions(dt + 0.5f);
    }
    m_spNode->SetTranslate(m_spNode->GetTranslate() + velocity * dt);
  }
  velocity.z -= Handling(kGFall) * dt;
  UpdateReslotTimer();
}

int CZMCar::OnCollision(NiCollisionRecord* record) {
  if (record == nullptr) return 1;
  NiAVObject* objects[2] = {record->m_pkObject0, record->m_pkObject1};
  for (s32 i = 0; i < 2; ++i) {
    NiAVObject* object = objects[i];
    if (object == nullptr || object->GetCollisionCallback() != OnCollision || object->GetCollisionData() == nullptr) {
      continue;
    }
    // The response reads the scenery's normal as the second one.
    NiCollisionRecord ordered = *record;
    if (i == 1) std::swap(ordered.m_kNormal0, ordered.m_kNormal1);
    static_cast<CZMCar*>(object->GetCollisionData())->RespondToContact(ordered);
    break;
  }
  return 1;
}

void CZMCar::RespondToContact(const NiCollisionRecord& record) {
  if (contactFlag != 0) return;
  NiPoint3 normal = record.m_kNormal1;
  if (velocity.Dot(normal) > 0.0f) {
    // Already leaving the surface: push along the car's own motion.
    const f32 length = velocity.Length();
    normal = length > 1e-6f ? velocity * (1.0f / length) : NiPoint3(0.0f, 0.0f, 0.0f);
  }
  contactFlag = 1;
  const NiPoint3 cg = worldPoints[kCGPoint];
  s32 contact = -1;
  f32 best = 0.0f;
  for (s32 i = 0; i < kPointCount; ++i) {
    const f32 depth = (cg - worldPoints[i]).Dot(normal);
    if (depth > best) {
      best = depth;
      contact = i;
    }
  }
  if (contact < 0) return;
  SendCarEvent(EventBarge());
  const NiPoint3 r = worldPoints[contact] - cg;
  const NiPoint3 u = velocity + r.Cross(SpinOf(tilt));
  const f32 vn = std::min(u.Dot(normal), -0.5f);
  const NiPoint3 impulse = normal * (2.0f * vn);
  const NiPoint3 after = u - impulse;
  const NiPoint3 m = impulse.Cross(r);
  const f32 mLength = m.Length();
  const NiPoint3 axis = mLength > 1e-6f ? m * (1.0f / mLength) : NiPoint3(0.0f, 0.0f, 0.0f);
  tilt = tilt * NiQuaternion::FromAngleAxis(-0.01f * mLength, axis);
  velocity = (after - r.Cross(SpinOf(tilt))) * 0.5f;
}

void CZMCar::KnockOut(f32 side, f32 up, f32 forward, f32 spinX, f32 spinZ, f32 spinY) {
  if (piece != nullptr) {
    LaneFrameHere();
    const NiPoint3 laneSide = piece->laneSide;
    const NiPoint3 laneUp = piece->laneUp;
    const NiPoint3 laneForward = piece->laneForward;
    if (m_spNode != nullptr) {
      NiMatrix3 rotation;
      rotation.SetColumns(laneSide, laneForward, laneUp);
      m_spNode->SetRotate(rotation);
    }
    CrashOut();
    velocity = laneSide * side + laneUp * up + laneForward * forward;
  } else {
    CrashOut();
  }
  tilt = NiQuaternion::FromAngleAxis(spinX, kAxisX) * NiQuaternion::FromAngleAxis(spinZ, kAxisZ) *
         NiQuaternion::FromAngleAxis(spinY, kAxisY);
}

void CZMCar::TakeHit() {
  if (shieldTimer > 0.0f) return;
  // Spare lives absorb hits.
  if (RaceType() != 11) {
    if (lives > 1) {
      --lives;
      return;
    }
  } else if (lives > 2) {
    --lives;
    return;
  }
  Rumble(0.5f, 1.0f);
  if (carState == kStateCrashed) return;
  hitFlag = 1;
  SendCarEvent(EventHitBarrier());
  KnockOutAtRandom();
}

void CZMCar::KnockOutAtRandom() {
  const f32 forward = static_cast<f32>(OSRandom() % 5 + 4) * 0.1f + 0.1f;
  const f32 up = static_cast<f32>(OSRandom() % 5 + 4) * 0.1f + 0.5f;
  const f32 side = static_cast<f32>(OSRandom() % 8 - 4) * 0.05f;
  const f32 spinY = static_cast<f32>(OSRandom() % 8 + 2) * 0.01f;
  KnockOut(side, up, forward, -forward * 0.1f, side * 0.05f, spinY);
  SetEffectsState(0);
}

void CZMCar::EjectDebris() {
  auto* debris = static_cast<CAMAVOGameParticleEmitter*>(FirstChildOf(CMAVOGameParticleEmitter::ms_classId));
  if (debris == nullptr) return;
  MoveNodeHere(debris->GetNode());
  debris->SetEjectionLeft(0.1f);
  debris->UpdateNode();
}

void CZMCar::HitObstacle(CZMPickUp* obstacle) {
  if ((carState == kStateAirborne && hitFlag != 0) || carState == kStateCrashed || obstacle == nullptr) return;
  if (shieldTimer == 0.0f) {
    SendCarEvent(EventHitBarrier());
    if (speed >= topSpeed * CZMPickUpGlobalSetup::obstacleCrashOutThreshold || carState != kStateOnSlot) {
      Rumble(0.5f, 1.0f);
      hitFlag = 1;
      SendCarEvent(EventHitBarrier());
      KnockOutAtRandom();
      EjectDebris();
      SendCarEvent(EventCrashOut());
      return;
    }
  } else if (obstacle->collapsible != 0) {
    obstacle->KnockDown();
    RampLaunch(CZMPickUpGlobalSetup::obstacleKnockDownVertical, CZMPickUpGlobalSetup::obstacleKnockDownHorizontal,
               CZMPickUpGlobalSetup::obstacleKnockDownAngle);
    return;
  }
  // Bumped back behind the obstacle along its lane, stopped.
  Rumble(0.5f, 1.0f);
  NiPoint3 obstaclePin(0.0f, 0.0f, 0.0f);
  obstacle->GetPinOffset(&obstaclePin);
  const f32 back =
      (GetLength() * 0.5f - points[kPinPoint].y) + (obstacle->GetLength() * 0.5f + obstaclePin.y) + 1.0f + speed;
  CZMTrackPieceInstance* at = obstacle->GetTrackPiece();
  if (at == nullptr) {
    speed = 0.0f;
    return;
  }
  f32 where = obstacle->fraction;
  f32 lane = obstacle->laneCoord;
  at->MoveAlongLane(&at, &where, &lane, -back);
  if (at == nullptr) {
    at = obstacle->GetTrackPiece();
    where = 0.0f;
    lane = obstacle->laneCoord;
  }
  PlaceOnTrack(at, lane, where);
  speed = 0.0f;
}

void CZMCar::RampLaunch(f32 verticalFactor, f32 horizontalFactor, f32 angle) {
  if (carState != kStateOnSlot) return;
  const f32 oldSpeed = speed;
  const f32 v = speed * verticalFactor;
  const f32 h = speed * horizontalFactor;
  // Only a jump that clears the car's own length takes off.
  if (GetLength() < (v / Handling(kGJumpFall)) * h) {
    Launch(v);
    if (piece != nullptr) {
      LaneFrameHere();
      velocity = piece->laneForward * oldSpeed;
    }
  }
  speed = h;
  if (m_spNode != nullptr) m_spNode->SetRotate(m_spNode->GetRotate() * RotationAbout(angle, kAxisX));
}

void CZMCar::UpdateReslotTimer() {
  // A free-for-all car that has lost its last life stays off the track.
  if (FreeForAll() && lives == 1) return;
  airborneTimer += CMAVONDLInterface::Get()->frameTime;
  if (!(airborneTimer > 3.0f) || piece == nullptr) return;
  CZMTrackPieceInstance* at = piece;
  s32 lane = Rounded(laneCoord);
  f32 where = fraction;
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const u32 cars = race.rankedCarCount != nullptr ? race.rankedCarCount() : 0;
  // The leader goes back 100, the last of n cars forward 100 - 200 / n;
  // without a ranked race every car goes back as the leader.
  const f32 distance =
      cars > 0 ? static_cast<f32>(GetRacePosition()) * 200.0f / static_cast<f32>(cars) - 100.0f : -100.0f;
  FindReslotSpot(&at, &lane, &where, distance);
  Reslot(at, lane, where, Handling(kDropHeight));
}

namespace {

// How near an object standing on a re-slot spot counts as being.
constexpr f32 kReslotNearest = 0.001f;

// The walk of the re-slot search along lane 0; remembers every piece it
// enters so that it never loops.
struct ZMReslotWalk {
  std::vector<CZMTrackPieceInstance*> entered;

  bool Entered(CZMTrackPieceInstance* p) const { return std::find(entered.begin(), entered.end(), p) != entered.end(); }

  // Walks |d| along lane 0 (back for d < 0); the distance left at the piece
  // where the walk stops goes to remaining.
  void Walk(CZMTrackPieceInstance** at, f32* where, f32 d, f32* remaining) {
    f32 left = std::fabs(d);
    const bool back = d < 0.0f;
    entered.push_back(*at);
    for (;;) {
      CZMTrackPieceInstance* p = *at;
      const f32 length = p->GetPiece() != nullptr ? p->GetPiece()->GetLaneLength(0.0f) : 0.0f;
      const f32 part = back ? length * *where : length * (1.0f - *where);
      if (part > left) break;
      CZMTrackPieceInstance* next = back ? p->GetPreviousInstance(0) : p->GetNextInstance(0);
      if (next == nullptr || Entered(next)) break;
      // A closed lane 0 is crossed without using up distance.
      if (p->GetLaneAttribute(0) != CZMCar::kLaneEnd) left -= part;
      *at = next;
      *where = back ? 1.0f : 0.0f;
      entered.push_back(next);
    }
    *remaining = back ? -left : left;
  }
};

bool IsJunction(CZMTrackPieceInstance* p) {
  for (s32 lane = 1; lane < p->GetLaneCount(); ++lane) {
    if (p->GetNextInstance(lane) != p->GetNextInstance(0)) return true;
  }
  return false;
}

bool HasOpenLane(CZMTrackPieceInstance* p) {
  for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
    if (p->GetLaneAttribute(lane) != CZMCar::kLaneEnd) return true;
  }
  return false;
}

}  // namespace

void CZMCar::FindReslotSpot(CZMTrackPieceInstance** at, s32* lane, f32* where, f32 distance) {
  if (*at == nullptr) return;
  const auto lengthOf = [](CZMTrackPieceInstance* p) {
    return p->GetPiece() != nullptr ? p->GetPiece()->GetLaneLength(0.0f) : 0.0f;
  };
  // Never less than one piece length from where the car left.
  f32 d = distance;
  const f32 pieceLength = lengthOf(*at);
  if (std::fabs(d) < pieceLength) d = d > 0.0f ? pieceLength : -pieceLength;

  for (s32 pass = 0; pass < 2; ++pass) {
    ZMReslotWalk walk;
    f32 remaining = 0.0f;
    walk.Walk(at, where, d, &remaining);
    if (IsJunction(*at)) {
      *where = 0.5f;
    } else if (lengthOf(*at) > 0.0f) {
      *where = std::clamp(*where + remaining / lengthOf(*at), 0.0f, 1.0f);
    }
    // Back over the pieces entered to one with an open lane.
    std::size_t index = walk.entered.size();
    while (index > 0 && !HasOpenLane(walk.entered[index - 1])) --index;
    if (index > 0) {
      if (walk.entered[index - 1] != *at) *at = walk.entered[index - 1];
      break;
    }
    // Nothing open on the way: search once more the other way from here.
    d = -remaining;
    if (d == 0.0f) d = pieceLength;
  }

  // The lane with the most room from other track objects.
  const f32 range = 5.0f * GetLength();
  f32 best = -2.0f;
  for (s32 candidate = 0; candidate < (*at)->GetLaneCount(); ++candidate) {
    if ((*at)->GetLaneAttribute(candidate) == kLaneEnd) continue;
    f32 score = 0.0f;
    f32 gap = 0.0f;
    // The searches walk whole pieces: objects past the range do not count.
    // One standing on the spot itself (ahead at 0) counts as the nearest.
    if (FindAhead(this, *at, candidate, &gap, CZMTrackObject::ms_classId, *where, range) != nullptr && gap <= range) {
      score -= 1.0f / std::max(gap, kReslotNearest);
    }
    if (FindBehind(this, *at, candidate, &gap, CZMTrackObject::ms_classId, *where, range) != nullptr && gap > 0.0f &&
        gap <= range) {
      score -= 2.0f / gap;
    }
    const bool better = score > best || (score == best && (*at)->GetTrackDistanceAhead(candidate, *where, 0.0f) <
                                                              (*at)->GetTrackDistanceAhead(*lane, *where, 0.0f));
    if (better) {
      best = score;
      *lane = candidate;
    }
  }
}

void CZMCar::Reslot(CZMTrackPieceInstance* at, s32 lane, f32 where, f32 dropHeight) {
  if (hitFlag != 0) {
    hitFlag = 0;
    SetEffectsState(1);
    if (m_spNode != nullptr) m_spNode->SetRotate(NiMatrix3::kIdentity);
    tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  }
  ZMCarTrailEjection(this, 10000.0f);
  carState = kStateOnSlot;
  PlaceOnTrack(at, static_cast<f32>(lane), where);
  // Shielded for two seconds while it drops back onto the slot.
  shieldShown = 1;
  shieldTimer = 120.0f;
  Launch(0.0f);
  heightAboveTrack = dropHeight;
  UpdateAirborne(0.0f);
  CZMPluginCameraManager::RestoreForCar(this);
}

void CZMCar::SetUpCollisions() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  NiAVObject* root = race.collisionRoot != nullptr ? race.collisionRoot() : nullptr;
  if (root == nullptr) return;
  // The moving contact tests read each object's world velocity; a child
  // such as the collider under the car's node only gets one from its
  // parent while the world pass hands velocities down.
  NiAVObject::ms_bPropagateVelocity = 1;
  SwitchOnCollisions(root);
  collisionGroup.AddCollidee(root, -1, 1);
  // Each placed piece collides through its coarsest level of detail.
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 0);
  for (CMAVOKel* object = pieces.Next(); object != nullptr; object = pieces.Next()) {
    NiAVObject* node = static_cast<CZMTrackPieceInstance*>(object)->GetNode();
    if (node == nullptr) continue;
    NiAVObject* lod = nullptr;
    for (NiAVObject* walk = node; NiNode* asNode = NiKindCast<NiNode>(walk);) {
      if (NiKindCast<NiLODNode>(walk) != nullptr) lod = walk;
      if (asNode->GetArrayCount() == 0) break;
      walk = asNode->GetAt(0);
    }
    NiAVObject* collidee = node;
    if (lod != nullptr) {
      auto* lodNode = static_cast<NiNode*>(lod);
      if (lodNode->GetArrayCount() > 0) collidee = lodNode->GetAt(lodNode->GetArrayCount() - 1);
    }
    SwitchOnCollisions(collidee);
    collisionGroup.AddCollidee(collidee, -1, 1);
  }
  NiAVObject* collider = GetNode();
  if (auto* shellNode = NiKindCast<NiNode>(shell); shellNode != nullptr && shellNode->GetArrayCount() > 0) {
    collider = shellNode->GetAt(shellNode->GetArrayCount() - 1);
  }
  if (collider == nullptr) return;
  SwitchOnCollisions(collider);
  collider->SetCollisionCallback(OnCollision);
  collider->SetCollisionData(this);
  collisionGroup.AddCollider(collider, -1, 1);
  collisionsSetUp = 1;
}
