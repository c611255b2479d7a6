// The slot car: the track object a race builds once per entry. It carries
// the handling table that tunes its physics (the carh_* ids 1 to 39), ten
// car points in model space (the guide pin, the centre of gravity, the four
// wheels, the centre back and three more; point 9 gives the car's height),
// its car script, and the car event ids through which it tells its sound
// plug-in, its player controller and the HUD what happened.
//
// Each frame the car turns its throttle into speed, follows its lane with
// slide and roll, moves across pieces (running into the car ahead, changing
// lanes, barging), takes off and lands, crashes out, tumbles against the
// world's collision model and is put back on the track. It calls its sound
// plug-in, player controller, shadow and spark plug-ins, effects, the
// pick-ups that block a lane change, the race GUI root and the camera
// manager that follows it directly (a class not registered has id 0: the
// car has no such object and the step is skipped); the race around it and
// what the program or a tool chooses are reached through the hooks below.
#pragma once

#include <array>

#include "NiMain/NiCollisionGroup.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "game/TrackObject/CZMTrackObject.h"

class NiAVObject;
struct NiCollisionRecord;
class CZMCar;
class CZMPickUp;

// What the car reaches through hooks: the race around it (the race
// context's phases, the game status, the race rules, the running order and
// the race world; tests and tools swap its race part) and what the program
// or a tool chooses. An unset entry answers as when there is no such object,
// and the step is skipped.
struct ZMCarHooks {
  // The race around the car (filled by the race flow's registration).
  struct Race {
    // Phase ids of the race context.
    u32 (*startPhase)() = nullptr;
    u32 (*countdownPhase)() = nullptr;
    u32 (*goPhase)() = nullptr;
    u32 (*racingPhase)() = nullptr;
    // The preview phase, in which the computer drivers wait.
    u32 (*previewPhase)() = nullptr;
    // The game status's speed factor; 0 without a game status (1.0 is used).
    int (*speedFactor)(f32* factor) = nullptr;
    // The race type of the race definition (0 without a race).
    s32 (*raceType)() = nullptr;
    // The current special race number (0 without a game status).
    s32 (*specialRaceNumber)() = nullptr;
    // 1 while the free-for-all rules object exists.
    int (*freeForAll)() = nullptr;
    // The first running order: its number of ranked cars (0 without one) and
    // the 0-based place of a car id.
    u32 (*rankedCarCount)() = nullptr;
    u32 (*positionOfCar)(u32 carId) = nullptr;
    // The race world's collision model node (null without one).
    NiAVObject* (*collisionRoot)() = nullptr;
    // Whether a cheat is on (0 without a game status).
    u32 (*cheat)(u32 number) = nullptr;
    // The hits of the current special race and of the free-for-all rules:
    // 1 with the value stored, 0 when there is no such race.
    int (*specialRaceHits)(s32* hits) = nullptr;
    int (*freeForAllHits)(s32* hits) = nullptr;
    // The paused phase id of the race context.
    u32 (*pausedPhase)() = nullptr;
    // The current special race's pick-up setting and its barriers flag (0
    // for nobarriers): 1 with the value stored, 0 when there is no current
    // special race (every race type but time trial and special).
    int (*specialRacePickUps)(u32* setting) = nullptr;
    int (*specialRaceBarriers)(u32* barriers) = nullptr;
  } race;

  // Told each completed lap, after the race GUI root of the car's id
  // (zmtool car's lap lines); unset: nothing.
  void (*lapCompleted)(CZMCar* car) = nullptr;
  // Told every car event the car sends (the race trace); unset: nothing.
  void (*traceCarEvent)(CZMCar* car, s32 eventId) = nullptr;
};
ZMCarHooks& ZMGetCarHooks();

class CZMCar : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the carh_*, car-point, carmodelonly and carvolt
  // constants (once).
  static void RegisterWords();

  enum : s32 { kStateOnSlot = 0, kStateCrashed = 1, kStateAirborne = 2, kStateStruckAhead = 4 };
  static constexpr s32 kHandlingCount = 40;
  static constexpr s32 kPointCount = 10;
  // The car-point indices with names.
  enum : s32 {
    kPinPoint = 0,
    kCGPoint = 1,
    kFrontLeftWheel = 2,
    kFrontRightWheel = 3,
    kBackLeftWheel = 4,
    kBackRightWheel = 5,
    kCentreBack = 6,
    kTopPoint = 9,
  };
  // The handling ids.
  enum : s32 {
    kTopSpeed = 1,
    kBreaking,
    kAcceleration,
    kDrag,
    kDragC,
    kRollThreshold,
    kRollFallOffAngle,
    kRollAmount,
    kRollTrackForce,
    kRollResponse,
    kRollDampening,
    kSlideThreshold,
    kSlideAmount,
    kSlideFallOffAngle,
    kSlideResponse,
    kSlideDampening,
    kFallOffDelayCount,
    kGPullOffTrack,
    kGFall,
    kGTrackSpeed,
    kJumpThreshold,
    kGJumpFall,
    kJumpPitchRate,
    kLandPitchRate,
    kLaneChangeSpeed,
    kSpeedModifier,
    kShellRollAmount,
    kShellPitchAmount,
    kShellLaneChangeRollModifier,
    kShellRollDampen,
    kShellPitchDampen,
    kShellRollResponse,
    kShellPitchResponse,
    kJumpBounceThreshold,
    kJumpBounceElasticity,
    kJumpBounceLimit,
    kJumpParticleThreshold,
    kJumpPickUpAngle,
    kDropHeight,
  };
  // Lane attributes the car reacts to.
  enum : s32 { kLaneEnd = 1, kLaneBoost = 3, kLaneSlow = 4, kLaneLock = 5, kLaneMagnetic = 6 };

  // Every value at its construction value; only pre-stage 1 runs.
  CZMCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMCar() override;

  // The per-frame step with the race phase.
  int PreStage1(u32 argument) override { return Update(argument); }

  // Reloads the car script for the "reloadcars" pad event (answers 1);
  // every other event answers 0 and changes nothing.
  int OnEvent(CAMAVOEvent* event) override;

  // The z of point 9; the wheelbase (front left to back left); point 0;
  // the front track (front left to front right).
  f32 GetHeight() override;
  f32 GetLength() override;
  void GetPinOffset(NiPoint3* pin) override;
  f32 GetWidth() override;
  // Motion cleared, on the slot, wanted lane the truncated lane coordinate,
  // then placed with the guide pin on the lane.
  void PlaceOnTrack(CZMTrackPieceInstance* piece, f32 laneCoord, f32 fraction) override;

  // Drops every child but the player controller and the computer driver,
  // reads "DATA\CARS\SCRIPTS\<name>.KEC" into the car and updates the
  // model; answers 1.
  int LoadScript(CAMAVOEvent* event);
  // Reads the car script into the target (a world object without a node
  // gets one first) with carmodelonly set to 1 meanwhile.
  void LoadModelInto(CMAVOKel* target);
  // Hands a general event carrying the id to the first sound plug-in child,
  // then to the first player-controller child.
  void SendCarEvent(s32 eventId);
  // LaneSoundStart every frame while sliding; LaneSoundStop once when it ends.
  void SendLaneSound(bool sliding);
  bool IsHumanDriven();
  bool HasPlayerController();
  void Rumble(f32 strength, f32 time);
  void SetBargeRequest(s32 flag) { bargeRequest = flag; }
  // World point 0 (the guide pin) as the car computed it this frame, and
  // whether its shield shows (the flag flickers as the shield runs down).
  const NiPoint3& GetPinPoint() const { return worldPoints[kPinPoint]; }
  bool IsShieldUp() const { return shieldShown != 0; }
  void SetEffectsState(s32 value);
  // Swaps the base textures of the first non-node object under the named
  // scene object for the dictionary's texture of that name.
  void SwapTexture(const char* objectName, const char* dictionaryName, const char* textureName);

  // ---- The step on the slot ----
  // The frame step in the race phase p; answers 0.
  int Update(u32 phase);
  void UpdatePhysics(f32 dt);
  // Throttle to speed once per call (not scaled by the frame step), and the
  // shell's pitch.
  void UpdateSpeed();
  // The speed scale of a computer car against the human drivers.
  f32 GetHandicapFactor();
  // Slide, roll, lane sounds, de-slot by sliding and shell roll; gives the
  // look-ahead point and its piece.
  void FollowLane(f32 dt, ZMSurfacePoint* lookPoint, CZMTrackPieceInstance** lookPiece);
  // The highest speed at which the car takes the lane there without
  // sliding or rolling past its fall-off angles.
  f32 GetSpeedLimitAt(CZMTrackPieceInstance* at, f32 lane, f32 where);
  // Takes off at a crest (push above the jump threshold, once per crest:
  // not again after landing until the push has dropped back) or the end of
  // a lane; crashes out where an overhanging lane no longer holds the car.
  void LeaveSurface(f32 push);
  void CheckPullOff(const NiPoint3& up, f32 push);
  // Puts the node on the lane (pin on the lane point, reverse facing, tilt,
  // landing pitch) and lifts it clear of the surface.
  void PlaceOnLane();
  // World car points from the node.
  void ComputeWorldPoints();
  // The 0-based place in the running order (0 without one).
  s32 GetRacePosition();

  // ---- Pick-ups and race counters ----
  // Uses the held pick-up (direction +1 forward, -1 backward, 0 none).
  void UsePickUp(s32 direction);
  // Throws the held pick-up away.
  void DumpPickUp();
  // Whole meter steps (0 to 3).
  s32 GetMeterSteps() const { return meterStep > 0.0f ? static_cast<s32>(meter / meterStep) : 0; }
  s32 GetLapCount() const { return lapCount; }
  // The once-per-second update: top speed and handicap places.
  void UpdatePeriodic();
  // The counter shared by the cars' resets that staggers their periodic
  // updates (9 apart per reset).
  static inline f32 ms_secondStagger = 0.0f;

  // ---- Moving across pieces, cars ahead, lane changes ----
  // Moves the car, its wanted and its settled lane by d; answers the car
  // ahead it ran into (the move undone), or null.
  CZMCar* AdvanceAlongLane(f32 d);
  // The rear-end result after running into other.
  void HitCarAhead(CZMCar* other, f32 step);
  // One step of a lane change under way.
  void UpdateLaneChange(f32 step);
  // 1: the lane change bounces back; 0: the blocker was pushed aside.
  s32 TryBarge(CZMCar* blocker, s32 direction);
  void PushSideways(s32 direction);

  // ---- Leaving the slot ----
  void Launch(f32 verticalVelocity);
  void UpdateAirborne(f32 dt);
  void Bounce(f32 drop);
  void CrashOut();
  void UpdateCrashed(f32 dt);
  void KnockOut(f32 side, f32 up, f32 forward, f32 spinX, f32 spinZ, f32 spinY);
  void TakeHit();
  // The car ran into a present obstacle: crashed out, bumped back behind
  // it, or (shielded, at a collapsible one) knocking it down and launched.
  void HitObstacle(CZMPickUp* obstacle);
  void RampLaunch(f32 verticalFactor, f32 horizontalFactor, f32 angle);
  void UpdateReslotTimer();
  void FindReslotSpot(CZMTrackPieceInstance** at, s32* lane, f32* where, f32 distance);
  void Reslot(CZMTrackPieceInstance* at, s32 lane, f32 where, f32 dropHeight);
  void SetUpCollisions();
  // The collision callback: the car is the first object's collision data.
  static int OnCollision(NiCollisionRecord* record);
  // The contact response (only the first contact of a frame acts).
  void RespondToContact(const NiCollisionRecord& record);

  // Car event ids: each drawn from the type-id counter on its first call,
  // the same for every car for the rest of the run.
  static s32 EventBarge();
  static s32 EventPickUpCollected();
  static s32 EventCrashOut();
  static s32 EventMissile();
  static s32 EventHitBarrier();
  static s32 EventJump();
  static s32 EventLanding();
  static s32 EventEngineRestart();
  static s32 EventLaneSoundStop();
  static s32 EventLaneSoundStart();
  static s32 EventSpike();
  static s32 EventBoost();
  static s32 EventPickUpDiscarded();
  static s32 EventLapCompleted();
  static s32 EventLaneLockUsed();
  // The name of a car event id as its getter is named, without "Event"
  // ("PickUpCollected"); "?" for an id that is no car event.
  static const char* EventName(s32 eventId);

  static int ScriptCarPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCarHandlingParam(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSwapTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // The handling defaults by id (entry 0 unused).
  static const std::array<f32, kHandlingCount> kHandlingDefaults;
  // The car-point defaults.
  static const NiPoint3 kPointDefaults[kPointCount];

  // ---- Motion ----
  NiPoint3 velocity{0.0f, 0.0f, 0.0f};
  f32 throttle = 0.0f;
  f32 speed = 0.0f;
  f32 speedChange = 0.0f;
  s32 carState = kStateOnSlot;
  NiQuaternion tilt{1.0f, 0.0f, 0.0f, 0.0f};  // identity at rest
  f32 reverseAngle = 0.0f;
  f32 landingPitch = 0.0f;
  f32 verticalSpeed = 0.0f;
  f32 airborneTimer = 0.0f;
  s32 hitFlag = 0;
  s32 bouncedFlag = 0;
  // Set when the car comes down on the slot; while set, the push of the
  // lane ahead does not throw the car off again. Cleared once the push is
  // back at or below the jump threshold, so a crest throws the car once.
  s32 pushLatch = 0;
  s32 contactFlag = 0;
  s32 ghostFlag = 0;
  // ---- Lane ----
  s32 wantedLane = 0;
  s32 bargeRequest = 0;
  s32 bargedFlag = 0;
  f32 lastBargeTime = 0.0f;
  s32 crashOnBounce = 0;
  f32 settledLane = 0.0f;
  f32 lastSeenWantedLane = 0.0f;
  s32 handicapPlaces = 0;
  f32 laneChangeRollInput = 0.0f;
  f32 slideCounter = 0.0f;
  f32 slideAngle = 0.0f;
  f32 slideRate = 0.0f;
  // Whether the last lane sound event sent was LaneSoundStart: the stop is
  // sent once, when a slide ends, not every frame on a plain lane.
  bool laneSoundOn = false;
  f32 rollAngle = 0.0f;
  f32 rollRate = 0.0f;
  f32 shellPitchAngle = 0.0f;
  f32 shellPitchRate = 0.0f;
  f32 shellRollAngle = 0.0f;
  f32 shellRollRate = 0.0f;
  // ---- Handling ----
  f32 handling[kHandlingCount] = {};
  f32 topSpeed = kHandlingDefaults[kTopSpeed];
  // ---- Car points: model space, and world space as last computed ----
  NiPoint3 points[kPointCount];
  NiPoint3 worldPoints[kPointCount];
  // ---- Model parts, looked up at each race start (not owned) ----
  NiAVObject* frontWheels = nullptr;
  NiAVObject* backWheels = nullptr;
  NiAVObject* shell = nullptr;
  // ---- Pick-ups ----
  s32 heldPickUp = 0;
  s32 jumpCharges = 0;
  s32 boostTimer = 0;
  f32 laneLockTimer = 0.0f;
  f32 shieldTimer = 0.0f;
  s32 shieldShown = 0;
  s32 startBoostWindow = 1;
  s8 lives = 1;
  // ---- Race counters ----
  s32 lapCount = 0;
  s32 lapArmed = 0;
  f32 previousTrackDistance = 0.0f;
  f32 raceTime = -1.0f;
  f32 lapTime = 0.0f;
  // The time of the lap completed last; -1 until a lap is completed.
  f32 lastLapTime = -1.0f;
  f32 bestLapTime = -1.0f;
  f32 meter = 0.0f;
  f32 meterStep = 15.0f;
  f32 secondCounter = 0.0f;
  // ---- Collision (made by the crash step) ----
  NiCollisionGroup collisionGroup;
  s32 collisionsSetUp = 0;
  // The car script read into the car.
  CMAVOString scriptName;
  // Found by class on first use.
  CZMTrackManager* trackManager = nullptr;

 private:
  // Crashes out with the random knock-out of a hit (four draws).
  void KnockOutAtRandom();
  // The debris of a knock-out: the car's point emitter, if any, moves to
  // the car and ejects for a tenth of a second.
  void EjectDebris();
  // The race reset's part of the step and the racing phase's counters.
  void ResetForRace(bool startSignal);
  void UpdateRaceCounters();
  void UpdateLaps();
  void SwapGhost();
  // The best and the worst place of the player-driven cars; false without
  // any.
  bool HumanPlaces(s32* best, s32* worst);
  // The lane frame at the car (forward, up, side of the piece's cache).
  void LaneFrameHere();
  f32 Handling(s32 id) const { return handling[id]; }
  // The first child of the class (or derived); null for class 0.
  CMAVOKel* FirstChildOf(u32 classId);
  // Reads the script file into the target.
  void CompileScriptInto(CMAVOKel* target);
};
