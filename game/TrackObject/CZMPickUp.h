// The things that stand on a lane and act on the cars that reach them, one
// class for four kinds chosen by the category: a pick-up hands the car that
// drives through it a power-up, an obstacle (barrier) knocks a fast car off
// and bumps a slow one back, a switch (a paddle in the slot) fires the event
// dispatchers it holds as children, and a ramp launches a car.
//
// Every object is up (present) or down. It goes down when it is collected,
// hit or tripped and comes back after a hold time; trigger actions sent as
// general events, the nearness of named scene nodes (triggers) and the
// track editor raise and lower it too. Going up and down plays two plugin
// actions that the object compiles for itself from fixed text (id -1: never
// written back); the switches of one placed piece share a gantry model with
// one section per lane.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiRefPtr.h"
#include "game/TrackObject/CZMTrackObject.h"

class CMAVOKelReference;
class CMAVOPluginAction;
class CMAVOPluginSFXProducer;
class CZMCar;

// A scene node whose nearness raises the object. The node is held counted,
// so a node that leaves the world's scene (a room model read again) stays
// valid for the distance test until the record goes.
struct ZMPickUpTrigger {
  NiRefPtr<NiAVObject> target;
  f32 distance = 0.0f;      // world units: nearer than this counts as near
  f32 lastDistance = 0.0f;  // world units, the previous frame's distance
};

class CZMPickUp : public CZMTrackObject {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the pickup_* constants (once).
  static void RegisterWords();

  enum : s32 { kPickUp = 0, kObstacle = 1, kSwitch = 2, kRamp = 3 };
  enum : s32 { kActionDisable = 0, kActionEnable = 1, kActionToggle = 2, kActionDeactivate = 3, kActionActivate = 4 };
  // A reserve_triggers count above this is refused.
  static constexpr s32 kMaxTriggers = 4096;
  // The largest float: no change in sight.
  static constexpr f32 kNoChange = 3.4028235e38f;

  // Up, a pick-up, collapsible; makes the sound producer child; only
  // pre-stage 1 runs.
  CZMPickUp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Hands the gantry over to a partner switch, frees the triggers.
  ~CZMPickUp() override;

  // A general event's number as a trigger action; every event answers 1.
  int OnEvent(CAMAVOEvent* event) override;
  // The per-frame step with the race phase.
  int PreStage1(u32 argument) override { return Update(argument); }
  int Update(u32 phase);
  // Builds the category's scripts (and a switch's gantry), then takes the
  // enabled-at-start state.
  void OnScriptParsed() override;
  // The track object's keys, then the object's own (children are not
  // written by the writer).
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // The own sizes when "dimensions" was given, else the tuning's sizes of
  // the category.
  f32 GetHeight() override;
  f32 GetLength() override;
  f32 GetWidth() override;
  // A switch first lines its gantry's sections up for the new lane.
  void PlaceOnTrack(CZMTrackPieceInstance* piece, f32 laneCoord, f32 fraction) override;

  // Raises (up) or lowers the object through its scripts (or its model's
  // app-culled flag without them); the hold timer is 0 afterwards.
  void SetActive(bool up);
  // A fixed object (0) shows an empty node and builds no scripts.
  void SetCollapsible(bool value);
  // Active and not held down: the state cars collide with and collect.
  bool IsPresent() const { return active != 0 && holdTimer == 0.0f; }
  // The reaction to being hit or tripped, by the on-knockdown mode.
  void KnockDown();
  // A node of the world's scene, by name, that raises the object while it
  // is within distance; nothing without the node or the world.
  void AddTrigger(const char* nodeName, f32 triggerDistance);
  // The car touching the object, or null.
  CZMCar* FindTouchingCar();
  // Every direct event-dispatcher child dispatches once, in child order.
  void FireDispatchers();
  // The generated scripts (id -1) and the gantry (every child of exactly
  // the world-object class) deleted.
  void RemoveGeneratedParts();

  // The trigger action of an event number (0-4; others are ignored).
  void TriggerAction(s32 action);
  // The collection of a present pick-up by the car.
  void Collect(CZMCar* car);

  // Whether a track object is a present obstacle or ramp (the lane change's
  // blocking test).
  static int IsBlockingObstacle(CZMTrackObject* object);

  s32 GetTriggerCount() const { return triggerCount; }
  const ZMPickUpTrigger& GetTrigger(s32 index) const { return triggers[index]; }
  CMAVOPluginSFXProducer* GetSoundProducer() const;

  static int ScriptSpin(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptObstacle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCatagory(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCollapsible(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPlayerControlledOnly(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptOnKnockdown(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptReserveTriggers(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAddTrigger(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDimensions(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 ownDimensions = 0;
  f32 width = 1.0f;
  f32 length = 1.0f;
  f32 height = 1.0f;
  f32 holdTimer = 0.0f;  // frame steps
  CMAVOKelReference* soundProducer = nullptr;
  s32 active = 1;
  s32 category = kPickUp;
  s32 collapsible = 1;
  CMAVOKelReference* deactivateScript = nullptr;
  CMAVOKelReference* activateScript = nullptr;
  f32 upTimer = 0.0f;  // frame steps
  ZMPickUpTrigger* triggers = nullptr;
  s32 triggerCount = 0;
  s32 triggerCapacity = 0;
  f32 timeToChange = 0.0f;  // frame steps
  s32 onKnockdown = 3;
  s32 playerControlledOnly = 0;
  s32 enabledAtStart = 1;

 private:
  // Room for at least count records (the array only grows).
  bool ReserveTriggers(s32 count);
  // Compiles the fixed text of a script unless an object of the name is
  // already in the subtree.
  void BuildScript(const char* name, const char* text);
  void BuildScripts();
  // A switch's gantry and partner.
  void SetUpSwitch();
  void BuildGantry();
  CZMPickUp* FindPartner();
  void HandOverGantry();
  CMAVOKelGame* FindGantry();
  // The linked script (looked up by name on first use), or null.
  CMAVOPluginAction* LinkedScript(CMAVOKelReference** link, const char* name);
  // Starts "<base>2" and, only when it exists, "<base>3" to "<base>5".
  void StartFollowers(const char* base);
  // The per-frame preparation of the model at the race start.
  void PrepareForRace();
  // Distance between the model and a node, world translations.
  f32 DistanceTo(NiAVObject* target) const;
};
