// Host stand-in for the console's controller library: four controller
// ports read as a whole, clamped to the ranges the console pad delivers, and
// a rumble motor per port.
//
// The states come from the host's input source (PADHost.h): the keyboard
// and game controllers of a window, a script of pad states, or, headless
// without a script, an idle controller on port 0 and no controller on ports
// 1-3. A controller that appears on a port is read at once; PADReset and
// PADRecalibrate only stop the motors of the ports in their mask.
#pragma once

#include "platform/os/types.h"

constexpr s32 PAD_MAX_CONTROLLERS = 4;

// The bit of channel c in a channel mask.
constexpr u32 PADChannelBit(s32 channel) { return 0x80000000u >> channel; }
constexpr u32 PAD_ALL_CHANNELS = 0xF0000000u;

// Button word bits.
enum : u16 {
  PAD_BUTTON_LEFT = 0x0001,
  PAD_BUTTON_RIGHT = 0x0002,
  PAD_BUTTON_DOWN = 0x0004,
  PAD_BUTTON_UP = 0x0008,
  PAD_TRIGGER_Z = 0x0010,
  PAD_TRIGGER_R = 0x0020,
  PAD_TRIGGER_L = 0x0040,
  PAD_BUTTON_A = 0x0100,
  PAD_BUTTON_B = 0x0200,
  PAD_BUTTON_X = 0x0400,
  PAD_BUTTON_Y = 0x0800,
  PAD_BUTTON_START = 0x1000,
};

// Error codes of a port's status.
enum : s8 {
  PAD_ERR_NONE = 0,
  PAD_ERR_NO_CONTROLLER = -1,
  PAD_ERR_NOT_READY = -2,
  PAD_ERR_TRANSFER = -3,
};

// Motor commands.
enum : u32 {
  PAD_MOTOR_RUMBLE = 1,
  PAD_MOTOR_STOP_HARD = 2,
};

// The ranges every input source delivers (and PADClamp enforces): y is
// positive when a stick is pushed up.
constexpr s8 PAD_MAIN_STICK_LIMIT = 78;
constexpr s8 PAD_SUBSTICK_LIMIT = 59;
constexpr u8 PAD_TRIGGER_LIMIT = 127;

struct PADStatus {
  u16 button = 0;
  s8 stickX = 0;
  s8 stickY = 0;
  s8 substickX = 0;  // the C stick
  s8 substickY = 0;
  u8 triggerLeft = 0;
  u8 triggerRight = 0;
  u8 analogA = 0;
  u8 analogB = 0;
  s8 err = PAD_ERR_NONE;

  bool operator==(const PADStatus&) const = default;
};

void PADInit();
// Both stop the motors of the channels in the mask.
void PADReset(u32 mask);
void PADRecalibrate(u32 mask);
// Fills four records, one per port; a port without a controller reads
// PAD_ERR_NO_CONTROLLER with every field 0.
void PADRead(PADStatus status[PAD_MAX_CONTROLLERS]);
// Limits the sticks and triggers of the four records to the pad's ranges.
void PADClamp(PADStatus status[PAD_MAX_CONTROLLERS]);
// PAD_MOTOR_RUMBLE starts the channel's motor, which runs until
// PAD_MOTOR_STOP_HARD; other commands and channels are ignored.
void PADControlMotor(s32 channel, u32 command);
