// The player controller: a plug-in under a car that turns the player's
// mapped pad actions into the car's throttle, lane changes, barges and
// pick-up use, rumbles the pad for the car, hands the car to a computer
// driver when the player is done (or the game asks), and ends a demo race
// once the car has driven its laps.
//
// It reads the pads' options and the cheats from the game status, the race
// type, laps and phases from the race context, and asks the camera manager
// whether the car looks back. Without a game status or a race context the
// pad does not rumble, the layout is 0, no cheat is on and no race runs.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/MAVOString.h"

class CMAVOPadMapper;
class CMAVOVirtualControllerMappingGroup;
class CZMCar;

class CZMPluginCarPCont : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The two keywords (once).
  static void RegisterWords();

  // The pad actions, in the order of the action table.
  enum : u32 {
    kDigAccel,
    kDigDeccel,
    kAnalogAccel,
    kRotateAccel,
    kUsePickUp,
    kDigLeft,
    kDigRight,
    kAnalogLane,
    kSwitchControl,
    kDumpPickUp,
    kActionCount
  };
  static const char* const kActionNames[kActionCount];
  // A quick second press in one direction within this many seconds barges.
  static constexpr f32 kBargeWindow = 0.3f;

  // Pre-stage 1 only; both press times at the interface's current time.
  CZMPluginCarPCont(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The rumble off while the pad manager still exists.
  ~CZMPluginCarPCont() override;

  // Takes every event and does nothing with it (answers 1).
  int OnEvent(CAMAVOEvent* event) override;
  // The per-frame step with the race phase as the argument.
  int Update(u32 phase);
  int PreStage1(u32 argument) override { return Update(argument); }

  // Keeps the strongest strength and the longest time of overlapping
  // requests; only with the pad's vibration on and no computer driver.
  void Rumble(f32 strength, f32 time);

  // The throttle of the rotate stick (x, y): false when the stick rests or
  // the result lies outside 0..1 (the throttle is then left alone).
  static bool RotateThrottle(f32 x, f32 y, f32* throttle);

  CZMCar* GetCar() const;
  CMAVOPadMapper* GetAction(u32 action) const { return action < kActionCount ? actions[action] : nullptr; }
  CMAVOVirtualControllerMappingGroup* GetGroup() const { return group; }
  // The group id of the controller id and the pad layout.
  static s32 GroupIdFor(s32 controllerId, u32 layout);

  static int ScriptControllerId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 controllerId = 1;
  s32 laneLatch = 0;  // bit 1: left taken for this hold, bit 2: right
  f32 rumbleStrength = 0.0f;
  f32 lastRightPress = 0.0f;
  f32 lastLeftPress = 0.0f;
  s32 rotateMode = 0;
  CMAVOVirtualControllerMappingGroup* group = nullptr;
  CMAVOPadMapper* actions[kActionCount] = {};
  f32 rumbleTime = 0.0f;
  s32 handOverRequest = 0;
  CMAVOString controllerName;

 private:
  enum : s32 { kLatchLeft = 1, kLatchRight = 2 };
  // The id of the group bound at the last idle state (-1: none).
  s32 boundGroupId = -1;
  // The analogue action, else the digital one.
  CMAVOPadMapper* RumbleMapper() const;
  // The same, looked up again in the group of the bound id (none when the
  // group or the mapper has gone since the binding).
  CMAVOPadMapper* LiveRumbleMapper() const;
  void SetPadRumble(f32 strength);
  // Takes the seconds off the rumble time; at its end the pad is quiet.
  void RunOutRumble(f32 seconds);
  // Finds the group and its actions; drops a computer driver.
  void Bind();
  // Completed laps: the lap count minus 1, 0 for no count.
  s32 LapsDone() const;
  void UpdateThrottle(CZMCar* car);
  void UpdateLane(CZMCar* car);
  // Down this frame and not the frame before.
  bool Pressed(u32 action) const;
};
