// The slot car: the track object a race builds once per entry. It carries
// the handling table that tunes its physics (the carh_* ids 1 to 39), ten
// car points in model space (the guide pin, the centre of gravity, the four
// wheels, the centre back and three more; point 9 gives the car's height),
// its car script, and the car event ids through which it tells its sound
// plug-in, its player controller and the HUD what happened.
//
// The car's per-frame step is not here yet: until it is, the car's
// pre-stage 1 is the track object's. Receivers that are built later (the
// sound plug-in, the player controller, the shadow and spark plug-ins) are
// found by class through the class-id hooks below; while a hook is 0 the
// car has no such child and nothing is delivered.
#pragma once

#include "NiMain/NiCollisionGroup.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "game/TrackObject/CZMTrackObject.h"

class NiAVObject;

class CZMCar : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the carh_*, car-point, carmodelonly and carvolt
  // constants (once).
  static void RegisterWords();

  // Classes the car reaches by class (0 while not registered).
  static inline u32 ms_soundPluginClassId = 0;       // CZMPluginCarSFX
  static inline u32 ms_playerControllerClassId = 0;  // CZMPluginCarPCont
  static inline u32 ms_shadowPluginClassId = 0;      // CZMPluginCarShadowPoly
  static inline u32 ms_sparkPluginClassId = 0;       // CZMPluginCarSpark
  // Asks a player controller to rumble its pad; unset: no rumble.
  static inline void (*ms_rumble)(CMAVOKel* controller, f32 strength, f32 time) = nullptr;
  // Stores a value into a shadow or spark plug-in's state word; unset:
  // nothing stored.
  static inline void (*ms_setEffectsState)(CMAVOKel* plugin, s32 value) = nullptr;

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
  // The handling ids the car reads itself.
  enum : s32 { kTopSpeed = 1 };

  // Every value at its construction value; only pre-stage 1 runs.
  CZMCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMCar() override;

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
  bool IsHumanDriven();
  bool HasPlayerController();
  void Rumble(f32 strength, f32 time);
  void SetBargeRequest(s32 flag) { bargeRequest = flag; }
  void SetEffectsState(s32 value);
  // Swaps the base textures of the first non-node object under the named
  // scene object for the dictionary's texture of that name.
  void SwapTexture(const char* objectName, const char* dictionaryName, const char* textureName);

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

  static int ScriptCarPoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCarHandlingParam(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSwapTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // The handling defaults by id (entry 0 unused).
  static const f32 kHandlingDefaults[kHandlingCount];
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
  f32 rollAngle = 0.0f;
  f32 rollRate = 0.0f;
  f32 shellPitchAngle = 0.0f;
  f32 shellPitchRate = 0.0f;
  f32 shellRollAngle = 0.0f;
  f32 shellRollRate = 0.0f;
  // ---- Handling ----
  f32 handling[kHandlingCount] = {};
  f32 topSpeed = 5.0f;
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
  // The first child of the class (or derived); null for class 0.
  CMAVOKel* FirstChildOf(u32 classId);
  // Reads the script file into the target.
  void CompileScriptInto(CMAVOKel* target);
};
