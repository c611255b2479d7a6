// The keyboard and controller mapping and the controllers' ports, without a
// window.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/host/HostPadMapping.h"
#include "platform/pad/PADHost.h"

namespace {

// Builds a pad state as if exactly the given keys were held. The table is zeroed first and spans
// SDL_NUM_SCANCODES, so a key not listed reads as up and a listed scancode can index it directly.
PADStatus Keys(std::initializer_list<SDL_Scancode> down) {
  bool keys[SDL_NUM_SCANCODES] = {};
  for (SDL_Scancode code : down) keys[code] = true;
  return HostPadFromKeyboard(keys, SDL_NUM_SCANCODES);
}

// Expected states are the formatter's text, which leaves out whatever is at rest, so no keys gives
// an empty string. Opposite directions cancel, and a diagonal keeps the full 78 on both axes.
// Names come in the formatter's order, not the order of the keys: A, B, X, Y, Z reads "z a b x y".
TEST(HostPadMapping, TheKeyMapReachesEveryButtonStickAndTrigger) {
  static const struct {
    std::initializer_list<SDL_Scancode> keys;
    const char* state;
  } kCases[] = {
      {{}, ""},
      {{SDL_SCANCODE_UP}, "stick=0,78"},
      {{SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, "stick=-78,-78"},
      {{SDL_SCANCODE_RIGHT}, "stick=78,0"},
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, ""},
      {{SDL_SCANCODE_I, SDL_SCANCODE_L}, "cstick=59,59"},
      {{SDL_SCANCODE_K, SDL_SCANCODE_J}, "cstick=-59,-59"},
      {{SDL_SCANCODE_T, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H}, "left right down up"},
      {{SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_X, SDL_SCANCODE_Y, SDL_SCANCODE_Z}, "z a b x y"},
      {{SDL_SCANCODE_RETURN}, "start"},
      {{SDL_SCANCODE_Q}, "l trig=127,0"},
      {{SDL_SCANCODE_E}, "r trig=0,127"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(HostPadFormatState(Keys(c.keys)), c.state);
  }
  // A table shorter than the scancodes reads the keys beyond it as up.
  bool few[4] = {true, true, true, true};
  // SDL's letter scancodes start at 4, so the four true entries here are no mapped key, and the
  // mapped ones all lie past the length passed in.
  EXPECT_EQ(HostPadFormatState(HostPadFromKeyboard(few, 4)), "");
}

// Sticks are rescaled from the edge of the dead zone: with 8000 taken off, 20384 is 12384 of
// 24767, half of 78, so 39. Triggers scale from zero: 16384 * 127 / 32767 is cut down to 63. The l
// and r buttons appear at full travel but not yet at 124.
TEST(HostPadMapping, ControllerAxesPassTheDeadZoneAndUpIsPositive) {
  static const struct {
    SDL_GameControllerAxis axis;
    s16 value;
    const char* state;
  } kCases[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 8000, ""},  // inside the dead zone
      {SDL_CONTROLLER_AXIS_LEFTX, -8000, ""},
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, "stick=78,0"},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, "stick=-78,0"},
      {SDL_CONTROLLER_AXIS_LEFTX, 20384, "stick=39,0"},   // half way past the dead zone
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, "stick=0,78"},  // SDL: pushed up is negative
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, "stick=0,-78"},
      {SDL_CONTROLLER_AXIS_RIGHTX, 32767, "cstick=59,0"},
      {SDL_CONTROLLER_AXIS_RIGHTY, -32767, "cstick=0,59"},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384, "trig=63,0"},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, "l trig=127,0"},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, "r trig=0,127"},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32000, "trig=0,124"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.state);
    // A new controller for each case keeps one axis from carrying over into the next.
    HostControllerState controller;
    controller.axis[c.axis] = c.value;
    EXPECT_EQ(HostPadFormatState(HostPadFromController(controller, kHostPadDefaultDeadZone)), c.state);
  }
  HostControllerState still;
  still.axis[SDL_CONTROLLER_AXIS_LEFTX] = 1;
  // With no dead zone the smallest deflection still rounds down to 0, and full travel still ends
  // at 78.
  EXPECT_EQ(HostPadFromController(still, 0).stickX, 0);
  still.axis[SDL_CONTROLLER_AXIS_LEFTX] = 32767;
  EXPECT_EQ(HostPadFromController(still, 0).stickX, 78);
}

// The whole button word is compared, so a stray extra bit fails too. Back and the left shoulder
// must give no bit.
TEST(HostPadMapping, ControllerButtonsGoToTheirs) {
  static const struct {
    SDL_GameControllerButton button;
    u16 bit;
  } kCases[] = {
      {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
      {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
      {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
      {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
      {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_TRIGGER_Z},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
      {SDL_CONTROLLER_BUTTON_BACK, 0},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
  };
  for (const auto& c : kCases) {
    HostControllerState controller;
    controller.button[c.button] = true;
    EXPECT_EQ(HostPadFromController(controller, kHostPadDefaultDeadZone).button, c.bit) << c.button;
  }
}

// Buttons are joined, while each stick axis takes the value further from centre, sign kept: -78
// beats 39 on x, 39 beats 0 on y. Each trigger comes from the one source that pulls it.
TEST(HostPadMapping, KeyboardAndControllerOnOnePortMerge) {
  PADStatus keyboard = Keys({SDL_SCANCODE_A, SDL_SCANCODE_LEFT, SDL_SCANCODE_Q});
  HostControllerState c;
  c.button[SDL_CONTROLLER_BUTTON_B] = true;
  c.axis[SDL_CONTROLLER_AXIS_LEFTX] = 20384;   // 39: less than the keyboard's -78
  c.axis[SDL_CONTROLLER_AXIS_LEFTY] = -20384;  // 39 up: more than the keyboard's 0
  c.axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 16384;
  const PADStatus merged = HostPadMerge(HostPadFromController(c, kHostPadDefaultDeadZone), keyboard);
  EXPECT_EQ(HostPadFormatState(merged), "l a b stick=-78,39 trig=127,63");
}

// A port stays with its controller: when 41 leaves port 1, 42 remains on port 2, and the next
// newcomer fills the gap before port 3 is used. Unknown controllers, a full table and ports out of
// range all answer -1.
TEST(HostPadMapping, ControllersTakeTheLowestFreePortInConnectOrder) {
  HostPadPortTable ports;
  EXPECT_EQ(ports.Connect(40), 0);
  EXPECT_EQ(ports.Connect(41), 1);
  EXPECT_EQ(ports.Connect(42), 2);
  EXPECT_EQ(ports.Connect(41), 1);  // already connected
  EXPECT_EQ(ports.Disconnect(41), 1);
  EXPECT_EQ(ports.At(1), -1);  // left without a controller
  EXPECT_EQ(ports.PortOf(42), 2);
  EXPECT_EQ(ports.Connect(43), 1);
  EXPECT_EQ(ports.Connect(44), 3);
  EXPECT_EQ(ports.Connect(45), -1);  // all four taken
  EXPECT_EQ(ports.Disconnect(45), -1);
  EXPECT_EQ(ports.At(3), 44);
  EXPECT_EQ(ports.At(4), -1);
}

}  // namespace
