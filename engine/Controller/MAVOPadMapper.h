// Pad mappers: a named game action as a condition on one pad device, a
// chord of up to four digital inputs that must all be down and optionally
// one analogue input. Game and GUI code ask a mapper IsDown, WasDown and
// GetAnalogueValue, and send rumble through it. Mappers that belong
// together are children of a mapping group.
//
// Script keywords (each followed by one integer): `device` (kind: pad,
// keyboard, mouse), `padnumber` (the device's id; 0 the first device of the
// kind), `digital` (an input id, once per input), `analogue` (left_stick_x
// .. pad_analogue_rshoulder).
#pragma once

#include "engine/Controller/AMAVOPadDevice.h"

class CAMAVOPadManager;
class CMAVOVirtualControllerMappingGroup;

// Analogue input ids.
enum : u32 {
  MAVO_PAD_LEFT_STICK_X = 1,
  MAVO_PAD_LEFT_STICK_Y = 2,
  MAVO_PAD_RIGHT_STICK_X = 3,
  MAVO_PAD_RIGHT_STICK_Y = 4,
  MAVO_PAD_ANALOGUE_LSHOULDER = 5,
  MAVO_PAD_ANALOGUE_RSHOULDER = 6,
};

// Tests replace what the mappers read; they keep the whole struct in a
// zmtest::HooksGuard.
struct MAVOPadMapperHooks {
  // The clock a mapper stamps its samples with; unset, the frame clock
  // (engine/System/MAVOFrameClock.h: 0.0 before the first frame).
  f32 (*frameTime)() = nullptr;
};
MAVOPadMapperHooks& MAVOGetPadMapperHooks();

class CMAVOPadMapper : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the device-kind and input-name constants (once).
  static void RegisterWords();

  static constexpr u32 kMaxDigitalInputs = 4;

  // Runs pre-stage 1 only; takes a first sample.
  CMAVOPadMapper(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPadMapper() override = default;

  // Samples the device once a frame (after the pad manager has updated it).
  int PreStage1(u32 argument) override;

  u32 IsDown() const { return down; }
  u32 WasDown() const { return previousDown; }
  f32 GetAnalogueValue() const { return analogueValue; }
  f32 GetPreviousAnalogueValue() const { return previousAnalogueValue; }
  u32 HasAnalogue() const { return hasAnalogue; }
  u32 GetDeviceKind() const { return deviceKind; }
  u32 GetDigitalCount() const { return digitalCount; }
  f32 GetSampleTime() const { return sampleTime; }
  CMAVOVirtualControllerMappingGroup* GetGroup() const { return group; }
  void SetGroup(CMAVOVirtualControllerMappingGroup* value) { group = value; }
  // The device the mapping reads, or null (also while no manager is held).
  CAMAVOPadDevice* GetDevice();
  // The device's rumble with the strength, when there is a device.
  void SetRumble(f32 strength);

  // Setters of what the keywords set. AddDigital refuses (0) a fifth input.
  void SetDeviceKind(u32 kind) { deviceKind = kind; }
  void SetPadNumber(u32 number) { padNumber = number; }
  int AddDigital(u32 input);
  void SetAnalogue(u32 input) {
    analogueInput = input;
    hasAnalogue = 1;
  }

  static int ScriptDevice(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPadNumber(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDigital(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAnalogue(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // The start of a frame: sample time, no analogue value, not down.
  void Sample();

  u32 padNumber = 0;
  u32 digitalInputs[kMaxDigitalInputs] = {};
  u32 analogueInput = 0;
  u32 digitalCount = 0;
  u32 deviceKind = 0;
  u32 hasAnalogue = 0;
  CAMAVOPadManager* manager = nullptr;  // the "Controller Manager", once found
  CMAVOVirtualControllerMappingGroup* group = nullptr;
  u32 previousDown = 0;
  f32 sampleTime = 0.0f;
  f32 analogueValue = 0.0f;
  u32 down = 0;
  f32 previousAnalogueValue = 0.0f;
};

// A group of pad mappers (the controls of one player): every child made in
// its script block is a mapper of the group. Runs no handler of its own.
class CMAVOVirtualControllerMappingGroup : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOVirtualControllerMappingGroup(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOVirtualControllerMappingGroup() override = default;

  // A new child that is a mapper joins the group.
  void OnChildCreated(CMAVOKel* child) override;
};
