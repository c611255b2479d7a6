// The computer driver: a plug-in placed as a child of a car that drives it
// instead of a player. It writes only the car's throttle, wanted lane and
// barge request and asks the car to use or throw away its pick-up; the
// car's own step carries every request out.
//
// Drivers take turns: with n drivers alive, the driver whose index equals
// the frame counter modulo n thinks, working with the time elapsed since
// its last think (n frame steps). When a driver goes, every live driver
// with a higher index moves down one, so all live drivers stay in the
// turn order.
//
// A think looks along every lane of the car's piece for bends, lane
// attributes, cars, pick-ups, barriers, mines and charges and scores the
// lanes into five arrays shared by all drivers (one think runs at a time
// and fills them afresh); then it moves at most one lane towards the best
// lane, sets the throttle for the lowest speed limit ahead and uses or
// throws away the held pick-up.
#pragma once

#include <vector>

#include "engine/Plugin/AMAVOPlugin.h"

class CZMCar;
class CZMTrackPieceInstance;

class CZMPluginCarAI : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  // A new driver under the parent (the car), switched on.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The seven keywords (once).
  static void RegisterWords();

  // The number of live drivers; ResetDriverCount is for tests.
  static u32 GetDriverCount() { return ms_driverCount; }
  static void ResetDriverCount();

  // The defaults, the next index (the count, then counted); pre-stage 1 on.
  CZMPluginCarAI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Counted off; the drivers after it in the turn order move down one.
  ~CZMPluginCarAI() override;

  int PreStage1(u32 argument) override { return Think(argument); }
  // The per-frame handler with the race phase; always answers 0.
  int Think(u32 phase);

  void SetNoticedPickUp(s32 kind) { noticedPickUp = kind; }
  u32 GetIndex() const { return index; }

  // ---- Look-ahead ----
  // The mean speed over the next frames of a car that accelerates by
  // a - k v v per frame up to the aim speed (the starting speed counted
  // twice); the frames count at most 600.
  static f32 GetAverageSpeed(f32 speed, f32 aimSpeed, f32 acceleration, f32 drag, f32 frames);
  // The lowest cornering limit of the car at its point, at six even steps
  // up to the distance ahead along the lane and at the start of every piece
  // entered on the way. The walk stops at an open lane end (the lowest limit
  // so far), crosses at most as many pieces as the track holds, and takes a
  // distance that is not finite as 0.
  static f32 GetLowestSpeedLimitAhead(CZMCar* car, CZMTrackPieceInstance* piece, f32 lane, f32 fraction, f32 distance);
  // The lane attribute that covers most of the stretch of the lane ahead
  // (behind, for a negative distance): 1 when the stretch reaches an end
  // lane or an open end; the lowest value on ties; 0 when nothing counted.
  // Values outside 0 .. 6 are not counted.
  static s32 GetDominantLaneAttribute(CZMTrackPieceInstance* piece, s32 lane, f32 fraction, f32 distance);

  // What a think works with (everything recomputed at every think).
  struct Context {
    CZMCar* car = nullptr;
    CZMTrackPieceInstance* piece = nullptr;
    f32 fraction = 0.0f;
    f32 dt = 0.0f;
    f32 confidence = 0.0f;  // effective: with the car's handicap
    f32 carLength = 0.0f;
    f32 lookAhead = 0.0f;  // T, frames
    f32 speedCap = 0.0f;
    f32 aimSpeed = 0.0f;
    f32 boostCap = 0.0f;
    s32 currentLane = 0;
    f32 averageSpeed = 0.0f;
    s32 laneCount = 0;
  };
  // The confidence with the car's handicap (never below 0.01).
  f32 GetEffectiveConfidence(CZMCar* car) const;
  // Fills the context for the car and the elapsed time; false when the car
  // is off the track or its lane is not one of its piece's.
  bool MakeContext(CZMCar* car, f32 dt, Context* context) const;

  // The per-lane results of the last evaluation, shared by all drivers:
  // sized to the lane count at every think, growing, never shrinking.
  struct Lanes {
    std::vector<f32> score;  // -1: unusable
    std::vector<s32> fire;
    std::vector<s32> use;
    std::vector<s32> barge;
    std::vector<f32> target;
    bool shieldWish = false;
    // Every lane back to the start of a think.
    void Reset(s32 count, f32 boostCap);
  };
  static Lanes& GetLanes();

  // The lane evaluation: fills the lanes; answers the best lane (the
  // highest score, the lowest index of equal ones) or -1 for none.
  s32 EvaluateLanes(const Context& context);
  // The lane choice over the lanes' scores: at most one lane towards the
  // best; answers whether the car is blocked.
  bool ChooseLane(CZMCar* car, s32 currentLane, s32 laneCount, s32 best);
  // The throttle for the lower target speed of the current and the wanted
  // lane, when the action timer is 0.
  void SetThrottle(CZMCar* car, bool blocked, s32 currentLane, f32 aimSpeed, f32 speedCap);
  // Notices, uses or throws away the held pick-up, when the action timer
  // is 0.
  void HandlePickUp(const Context& context);

  static int ScriptReactionTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptConfidence(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptActionDelay(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCarSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptThrottleFingerShake(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAggression(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 reactionTime = 1;  // frames
  f32 actionDelay = 1.0f;
  f32 actionTimer = 0.0f;
  f32 confidence = 0.925f;
  f32 trackSpeedTolerance = 0.9f;
  f32 carSpeedTolerance = 1.0f;
  f32 throttleFingerShake = 0.0f;
  u32 index = 0;
  s32 noticedPickUp = 0;
  f32 aggression = 0.0f;
  f32 stoppedTime = 0.0f;

 private:
  // Whether a reaction roll fails (the driver does not react this time).
  bool ReactionRollFails(f32 dt) const;
  // The evaluation of one lane (the lanes are already reset); false when
  // the lane is finished (unusable, it cannot become the best lane).
  bool EvaluateLane(const Context& context, s32 lane, f32* averageSpeed, f32 t0);

  static inline u32 ms_driverCount = 0;
};
