// The charge: the glowing square a car fires along its lane with the charge
// pick-up. It flies forwards or backwards from the firing car and hits the
// first car, armed mine or standing barrier it reaches. Charges are pooled:
// the race scripts make them (each with a trail emitter and an impact-burst
// emitter as its first and second particle-emitter children), Take readies
// the idle one at the back of the pool and Finish puts a spent one back.
//
// The charge trail is a small track object that only rides its lane; no
// keyword or other object steers it, so a trail made by a script stands
// still where it was placed.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/TrackObject/CZMTrackObject.h"

class CAMAVOGameParticleEmitter;
class CMAVOPluginSFXProducer;

class CZMCharge : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The StartUp keyword (once).
  static void RegisterWords();

  // The name of the charge's model node.
  static constexpr const char* kModelName = "Charge billboard";

  // Idle, with its sound producer child; only pre-stage 1 runs.
  CZMCharge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMCharge() override;

  // The per-frame step with the race phase.
  int PreStage1(u32 argument) override { return Update(argument); }
  int Update(u32 phase);
  f32 GetLength() override { return 1.0f; }
  f32 GetWidth() override { return 1.0f; }

  // Builds the camera-facing square of the tuning's size and texture as
  // the charge's node, under the race world's node, hidden.
  void StartUp();
  // Readies the idle charge at the back of the pool (moved to the front,
  // shown, trail on, sound started); null when there is none with a model.
  static CZMCharge* Take();
  // Starts it from the shooter's track position: first one shooter length
  // ahead (direction +1) or behind (-1), passing the shooter by, then at
  // speed in that direction.
  void Launch(CZMTrackPieceInstance* at, CZMTrackObject* shooter, f32 lane, f32 where, f32 launchSpeed, f32 direction);
  // Moves by speed x factor along the lane; answers the target it reached
  // (the charge then stands at its fraction) or null.
  CZMTrackObject* Move(CZMTrackObject* shooter, f32 factor);
  // What a charge does to what it reached: a car takes the hit (a ghost
  // car is passed by, the charge not spent), a barrier is knocked down, a
  // mine blows up; the charge is then spent.
  void HitTarget(CZMTrackObject* object);
  // Spends it: sound off, trail off, the impact burst at the charge, back
  // to the pool, hidden, off the track.
  void Finish();
  // Whether an object stops a flying charge: a car, an armed mine, a
  // standing barrier.
  static bool IsTarget(CZMTrackObject* object);

  // The trail (first) and burst (second) emitter children, or null.
  CAMAVOGameParticleEmitter* Emitter(s32 index);
  CMAVOPluginSFXProducer* GetSoundProducer() const;

  static int ScriptStartUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 speed = 0.0f;  // world units per frame step; negative: backwards
  f32 life = 0.0f;   // frame steps left, counted down while above 0
  s32 finished = 1;  // 1: idle in the pool, 0: flying
  CMAVOKelReference* soundProducer = nullptr;

 private:
  // The charge back to idle (race start and go signal).
  void Reset();
};

class CZMChargeTrail : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMChargeTrail(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMChargeTrail() override;

  // Rides the lane at its speed; answers 1 (deleted) once finished, off the
  // track or on a hidden lane.
  int PreStage1(u32 argument) override;
  f32 GetLength() override { return 0.1f; }
  f32 GetWidth() override { return 1.0f; }

  f32 speed = 0.0f;
  s32 finished = 0;
};

// Which objects stop a walk along the lane (null: nothing is searched).
using ZMLaneTargetTest = bool (*)(CZMTrackObject* object);

// The lane walk that charges, mines and trails share: moves the object by
// distance along its lane across pieces, searching each piece for the
// first object ahead (behind) of it and stopping at it when it is a target;
// the shooter is passed by (beyond the first piece's end the nearest object
// ahead of the shooter, target or not, is hit). Off an unlinked end the
// object leaves the track. A walk crosses at most as many pieces as the
// track has, and a lane of no usable length ends it at that piece's end;
// nothing is hit then. Answers what was hit (the object stands at its
// fraction), or null.
CZMTrackObject* ZMWalkAlongLane(CZMTrackObject* mover, f32 distance, CZMTrackObject* shooter,
                                ZMLaneTargetTest isTarget);

// The node under the first race world's node, unless it is already in that
// world's scene; nothing without a world or a node.
void ZMAttachToRaceWorld(NiAVObject* node);
