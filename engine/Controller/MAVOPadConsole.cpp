/*
 * Turns one port's raw controller status into the input table and analogue records. PreStage1
 * drives it each frame: the parent manager is asked for the status, then Update decodes it, or
 * Reset clears the device when the read returns 0. Update works from the stored status, so that
 * must be filled first.
 */
#include "engine/Controller/MAVOPadConsole.h"

#include <cstdio>

#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Input ids of the console pad and the button bits that fill them; ids 10,
// 11 and 14-19 stay 0.
constexpr struct {
  u32 input;
  u16 bit;
} kButtonInputs[] = {
    {0, PAD_BUTTON_LEFT}, {1, PAD_BUTTON_RIGHT}, {2, PAD_BUTTON_UP},     {3, PAD_BUTTON_DOWN},
    {4, PAD_BUTTON_B},    {5, PAD_BUTTON_X},     {6, PAD_BUTTON_Y},      {7, PAD_BUTTON_A},
    {8, PAD_TRIGGER_L},   {9, PAD_TRIGGER_R},    {12, PAD_BUTTON_START}, {13, PAD_TRIGGER_Z},
};
// Covers ids 0 to 19; Update leaves higher ids untouched.
constexpr u32 kDecodedInputs = 20;

// A stick axis of the pad's range as the device's integer: divided by the
// axis's full deflection, times 137, truncated (single precision).
s32 StickValue(s8 raw, f32 fullDeflection) { return static_cast<s32>(static_cast<f32>(raw) / fullDeflection * 137.0f); }

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPadConsole)

void CMAVOPadConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPadDevice::ms_classId, nullptr);
}

CMAVOPadConsole::CMAVOPadConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPadDevice(parent, registration) {
  const u32 count = CMAVOKelRegistrationManager::Get()->CountInstances(ms_classId, 1);
  if (count == 0) {
    name = CMAVOString("Controller Device");
  } else {
    // The prefix takes 18 characters, a u32 at most 10 digits and the terminator one, 29 in all.
    char text[32];
    std::snprintf(text, sizeof text, "Controller Device %u", count);
    name = CMAVOString(text);
  }
}

int CMAVOPadConsole::PreStage1(u32) {
  connectionState = MAVO_PAD_CONNECTED;
  auto* manager = static_cast<CMAVOPadManagerConsole*>(ParentIfClass(CMAVOPadManagerConsole::ms_classId));
  if (manager == nullptr) return MAVO_STAGE_CONTINUE;
  if (manager->ReadDeviceStatus(port, padIndex) != 0) {
    Update();
  } else {
    // Clears the previous values too, so a button held when the controller vanishes leaves no
    // difference between current and previous.
    Reset();
    connectionState = MAVO_PAD_NOT_CONNECTED;
  }
  return MAVO_STAGE_CONTINUE;
}

void CMAVOPadConsole::Update() {
  // This shift must precede the decoding, which overwrites the current values. A button just let
  // go then reads current 0, previous 1.
  for (u32 i = 0; i < kDecodedInputs; ++i) {
    inputs[i].previous = inputs[i].current;
    inputs[i].current = 0;
  }
  for (u32 i = 0; i < analogueCount; ++i) {
    analogue[i].previousX = analogue[i].x;
    analogue[i].previousY = analogue[i].y;
    analogue[i].previousValue = analogue[i].value;
  }
  for (const auto& b : kButtonInputs) inputs[b.input].current = (status.button & b.bit) != 0 ? 1 : 0;

  CMAVOPadAnalogueState& mainStick = analogue[0];
  // A raw 78 becomes 137 and 39 becomes 68, cut from 68.5; larger readings are not clamped.
  mainStick.x = StickValue(status.stickX, 78.0f);
  mainStick.y = -StickValue(status.stickY, 78.0f);  // pushed up reads negative
  mainStick.value = 0;
  CMAVOPadAnalogueState& cStick = analogue[1];
  cStick.x = StickValue(status.substickX, 59.0f);
  cStick.y = -StickValue(status.substickY, 59.0f);
  cStick.value = 0;
  // A pulled trigger reads negative.
  analogue[2].x = analogue[2].y = 0;
  // A reading of 127 is stored as -127 and normalises to -1.0.
  analogue[2].value = -static_cast<s32>(status.triggerLeft);
  analogue[3].x = analogue[3].y = 0;
  analogue[3].value = -static_cast<s32>(status.triggerRight);
  // Comes last because it reads the integers stored above.
  NormaliseAnalogue();
}

void CMAVOPadConsole::Rumble(f32 strength) {
  // The motor channel comes from the object id, not from port: id 1 drives channel 0.
  PADControlMotor(id - 1, strength == 0.0f ? PAD_MOTOR_STOP_HARD : PAD_MOTOR_RUMBLE);
}
