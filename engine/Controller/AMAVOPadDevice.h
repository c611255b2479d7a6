// Pad devices: one object per controller port, child of the pad manager.
//
// Each frame a device decodes its port's status into a table of 256
// digital input states (indexed by input id: current and previous frame)
// and four analogue records. Mappers and pad event dispatchers read these
// tables; they never touch the hardware. A device's object id is its pad
// index + 1, the pad number by which mappers and dispatchers address it.
#pragma once

#include "engine/System/mavokelscript.h"

// Device kinds.
enum : u32 {
  MAVO_PAD_KIND_PAD = 1,
  MAVO_PAD_KIND_KEYBOARD = 2,
  MAVO_PAD_KIND_MOUSE = 3,
};

// Connection states.
enum : u32 {
  MAVO_PAD_CONNECTED = 1,      // the port delivered a status this frame (or a transient error)
  MAVO_PAD_NOT_CONNECTED = 3,  // no controller on the port
};

constexpr u32 kMAVOPadInputCount = 256;
constexpr u32 kMAVOPadAnalogueRecords = 4;

// One digital input: 1 down, 0 up, now and in the previous frame.
class CMAVOPadDigitalState {
 public:
  virtual ~CMAVOPadDigitalState() = default;
  u32 current = 0;
  u32 previous = 0;
};

// One analogue record: a stick (x, y) or a trigger (value), the values
// divided by 127, and the previous frame's values.
class CMAVOPadAnalogueState {
 public:
  virtual ~CMAVOPadAnalogueState() = default;
  s32 x = 0;
  s32 y = 0;
  s32 value = 0;
  f32 normalisedX = 0.0f;
  f32 normalisedY = 0.0f;
  f32 normalisedValue = 0.0f;
  s32 previousX = 0;
  s32 previousY = 0;
  s32 previousValue = 0;
};

class CAMAVOPadDevice : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static void InitScript(CMAVOKelRegistration* registration);

  CAMAVOPadDevice(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOPadDevice() override = default;

  // Fills the tables from the hardware status; nothing in the base.
  virtual void Update();
  // Drives the rumble motor; nothing in the base.
  virtual void Rumble(f32 strength);
  // Every input state and every analogue record field to 0.
  virtual void Reset();
  // The normalised values of the records in use: value / 127.
  virtual void NormaliseAnalogue();
  // The record, or null when index >= the analogue count.
  virtual CMAVOPadAnalogueState* GetAnalogue(u32 index);
  virtual CMAVOPadDigitalState* GetInputStates();

  u32 GetPadIndex() const { return padIndex; }
  void SetPadIndex(u32 value) { padIndex = value; }
  u32 GetPort() const { return port; }
  void SetPort(u32 value) { port = value; }
  u32 GetKind() const { return kind; }
  void SetKind(u32 value) { kind = value; }
  u32 GetDigitalCount() const { return digitalCount; }
  void SetDigitalCount(u32 value) { digitalCount = value; }
  u32 GetAnalogueCount() const { return analogueCount; }
  // Limited to the four records a device has.
  void SetAnalogueCount(u32 value) {
    analogueCount = value < kMAVOPadAnalogueRecords ? value : kMAVOPadAnalogueRecords;
  }
  u32 GetConnectionState() const { return connectionState; }

 protected:
  u32 padIndex = 0;
  u32 port = 0;
  u32 kind = 0;
  u32 digitalCount = 0;
  u32 connectionState = 0;
  u32 analogueCount = 0;
  CMAVOPadDigitalState inputs[kMAVOPadInputCount];
  CMAVOPadAnalogueState analogue[kMAVOPadAnalogueRecords];
};
