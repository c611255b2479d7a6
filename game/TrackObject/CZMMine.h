// The mine: dropped one car length behind a car with the spike pick-up, and
// scattered over the track by the mine-field challenge. It stands on its
// lane with its lights spinning and blows up when something runs into it,
// or when a charge or another mine hits it: an expanding glow and a burst
// of particles from its particle-emitter child. Mines are pooled like the
// charges: the race scripts make them, Spawn arms an idle one and a spent
// one goes back to the pool.
#pragma once

#include "game/TrackObject/CZMTrackObject.h"

class CAMAVOGameParticleEmitter;
class ZMExpandingBillBoard;

class CZMMine : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The StartUp keyword (once).
  static void RegisterWords();

  static constexpr const char* kModelFile = "data\\tracks\\models\\trackpieces.NIF";
  static constexpr const char* kModelName = "mine01";
  static constexpr const char* kLightsName = "mine01lights";
  static constexpr const char* kGlowTexture = "data\\CarEffects\\Shield_Glow";
  // The lights turn by this many radians per frame step of life.
  static constexpr f32 kLightSpin = 0.17444445f;

  // Idle; only pre-stage 1 runs.
  CZMMine(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMMine() override;

  // The per-frame step with the race phase.
  int PreStage1(u32 argument) override { return Update(argument); }
  int Update(u32 phase);
  f32 GetHeight() override { return 1.0f; }
  f32 GetLength() override { return 1.0f; }
  f32 GetWidth() override { return 1.0f; }

  // The model "mine01" at a fifth of its size and the blast's glow,
  // hidden.
  void StartUp();
  // Arms the idle mine nearest the back of the pool (moved to the front,
  // shown, life spikeTime); null when none can be armed. The caller then
  // puts it on the track.
  static CZMMine* Spawn();
  // Back to the pool: hidden, off the track, idle.
  void Deactivate();
  // Moves by speed x factor along the lane, passing the ignored mover by;
  // placed there when nothing was hit, else at the hit object's fraction,
  // which is answered.
  CZMTrackObject* PlaceAlongLane(CZMTrackObject* ignored, f32 factor);
  // The blast: the glow grows at the mine, the burst restarts there; the
  // mine goes back to the pool, or, when it is of a kind never re-armed (a
  // billboard model, no glow), is spent and deleted by its own next step.
  void Explode();
  // The car drops a mine one car length behind itself; false when none
  // was idle.
  static bool DropBehind(CZMTrackObject* car);
  // Whether an object stops a moving mine: a car, a mine, a barrier.
  static bool IsTarget(CZMTrackObject* object);
  bool IsArmed() const { return inactive == 0; }
  bool IsSpent() const { return spent != 0; }

  ZMExpandingBillBoard* Glow();
  CAMAVOGameParticleEmitter* Burst();

  static int ScriptStartUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 inactive = 1;  // 1: idle in the pool, 0: armed
  f32 speed = 0.0f;  // world units per frame step; only while being dropped
  f32 life = 0.0f;   // frame steps left, counted down while above 0
  s32 spent = 0;     // 1: blown up for good; deleted by its next step

 private:
  // Whether the race is the mine-field challenge, where mines stay armed.
  static bool IsMineField();
};
