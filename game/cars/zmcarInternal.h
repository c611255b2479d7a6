// What the car's files share (zmcar.h is the public side):
//   zmcar.cpp        construction, the car script and its keywords, the car
//                    events, plug-ins reached by class, and the car's hooks
//   zmcarSlot.cpp    the frame step and the motion on the slot: throttle to
//                    speed, following the lane (slide, roll), leaving the
//                    surface, placing the car on its lane
//   zmcarLanes.cpp   moving across pieces, running into the car ahead, lane
//                    changes and barging
//   zmcarOffSlot.cpp off the slot: jumps and landings, crashes, knock-outs,
//                    obstacles and ramps, the contact response and re-slotting
//   zmcarRace.cpp    the race reset, the race counters (laps, meter, the
//                    once-per-second update, handicap places) and pick-ups
#pragma once

#include "game/cars/zmcar.h"

namespace ZMCarDetail {

inline s32 RaceType() {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  return race.raceType != nullptr ? race.raceType() : 0;
}

// The standard rotation matrix of a quaternion (the inverse of
// NiQuaternion::FromRotation).
inline NiMatrix3 MatrixOf(const NiQuaternion& q) {
  NiMatrix3 m;
  const f32 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const f32 xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const f32 wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  m.SetColumns(NiPoint3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)),
               NiPoint3(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)),
               NiPoint3(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)));
  return m;
}

inline NiQuaternion QuaternionOf(const NiMatrix3& m) {
  NiQuaternion q;
  q.FromRotation(m);
  return q;
}

inline const NiPoint3 kAxisX(1.0f, 0.0f, 0.0f);
inline const NiPoint3 kAxisY(0.0f, 1.0f, 0.0f);
inline const NiPoint3 kAxisZ(0.0f, 0.0f, 1.0f);

inline NiMatrix3 RotationAbout(f32 angle, const NiPoint3& axis) {
  return MatrixOf(NiQuaternion::FromAngleAxis(angle, axis));
}

inline s32 Rounded(f32 lane) { return static_cast<s32>(lane + 0.5f); }
inline s32 Truncated(f32 lane) { return static_cast<s32>(lane); }

inline bool IsCar(CZMTrackObject* object) { return object != nullptr && object->IsA(CZMCar::ms_classId); }

// The surface point of a track position; the origin without a type.
inline ZMSurfacePoint SurfaceAt(CZMTrackPieceInstance* at, f32 where, f32 lane) {
  return at->GetPiece() != nullptr ? at->GetPiece()->GetLanePointBlended(where, lane) : ZMSurfacePoint{};
}

}  // namespace ZMCarDetail
