/*
 * Converts raw keyboard and controller state into pad statuses and keeps the table of which
 * controller sits on which port. The conversions hold no state: keys and buttons map through fixed
 * tables, while sticks and triggers are scaled to the pad's limits. A merge joins two statuses
 * into one for a port fed by both devices. The port table stores an SDL instance id per port, with
 * a negative value marking a free one.
 */
#include "platform/host/HostPadMapping.h"

#include <cstdlib>

namespace {

constexpr int kAxisFull = 32767;

// A scancode beyond the array's length counts as not pressed, and the length is tested before the
// array is read.
bool Down(const bool* keys, int count, SDL_Scancode code) { return code < count && keys[code]; }

// -limit, 0 or +limit from a pair of opposite keys (both: 0).
s8 KeyAxis(const bool* keys, int count, SDL_Scancode negative, SDL_Scancode positive, s8 limit) {
  return static_cast<s8>((Down(keys, count, positive) ? limit : 0) - (Down(keys, count, negative) ? limit : 0));
}

// An SDL stick axis through the dead zone, scaled so that full deflection
// reaches the limit.
s8 StickAxis(int value, int deadZone, int limit) {
  // The range left beyond the dead zone is stretched over the whole output. With a dead zone of
  // 7767 and a limit of 100, a value of 20267 gives 12500 * 100 / 25000 = 50. A dead zone at or
  // above full scale gives 0, which also keeps the divisor positive.
  const int magnitude = std::abs(value);
  if (magnitude <= deadZone || deadZone >= kAxisFull) return 0;
  int scaled = (magnitude - deadZone) * limit / (kAxisFull - deadZone);
  // SDL's axis reaches -32768, one past full scale, which can overshoot: with a dead zone of 32766
  // and a limit of 100, the scaled value is 200 and is cut to 100.
  if (scaled > limit) scaled = limit;
  return static_cast<s8>(value < 0 ? -scaled : scaled);
}

// Integer division rounds down, so the limit is reached only at 32767. With a limit of 200, a
// value of 32766 gives 199.
u8 TriggerAxis(int value) { return static_cast<u8>(value <= 0 ? 0 : value * PAD_TRIGGER_LIMIT / kAxisFull); }

// Compares by distance from centre and keeps the sign; on a tie the first argument wins.
s8 Larger(s8 a, s8 b) { return std::abs(b) > std::abs(a) ? b : a; }

}  // namespace

PADStatus HostPadFromKeyboard(const bool* keys, int count) {
  PADStatus s;
  s.stickX = KeyAxis(keys, count, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, PAD_MAIN_STICK_LIMIT);
  s.stickY = KeyAxis(keys, count, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP, PAD_MAIN_STICK_LIMIT);
  s.substickX = KeyAxis(keys, count, SDL_SCANCODE_J, SDL_SCANCODE_L, PAD_SUBSTICK_LIMIT);
  s.substickY = KeyAxis(keys, count, SDL_SCANCODE_K, SDL_SCANCODE_I, PAD_SUBSTICK_LIMIT);
  static const struct {
    SDL_Scancode key;
    u16 bit;
  } kKeys[] = {
      {SDL_SCANCODE_T, PAD_BUTTON_UP},         {SDL_SCANCODE_F, PAD_BUTTON_LEFT}, {SDL_SCANCODE_G, PAD_BUTTON_DOWN},
      {SDL_SCANCODE_H, PAD_BUTTON_RIGHT},      {SDL_SCANCODE_A, PAD_BUTTON_A},    {SDL_SCANCODE_B, PAD_BUTTON_B},
      {SDL_SCANCODE_X, PAD_BUTTON_X},          {SDL_SCANCODE_Y, PAD_BUTTON_Y},    {SDL_SCANCODE_Z, PAD_TRIGGER_Z},
      {SDL_SCANCODE_RETURN, PAD_BUTTON_START},
  };
  for (const auto& k : kKeys) {
    if (Down(keys, count, k.key)) s.button |= k.bit;
  }
  // A key has no partial travel, so it sets both the full analogue value and the click bit.
  if (Down(keys, count, SDL_SCANCODE_Q)) {
    s.triggerLeft = PAD_TRIGGER_LIMIT;
    s.button |= PAD_TRIGGER_L;
  }
  if (Down(keys, count, SDL_SCANCODE_E)) {
    s.triggerRight = PAD_TRIGGER_LIMIT;
    s.button |= PAD_TRIGGER_R;
  }
  return s;
}

PADStatus HostPadFromController(const HostControllerState& c, int deadZone) {
  PADStatus s;
  // SDL counts a stick pushed down as positive; the pad counts up.
  s.stickX = StickAxis(c.axis[SDL_CONTROLLER_AXIS_LEFTX], deadZone, PAD_MAIN_STICK_LIMIT);
  s.stickY = StickAxis(-c.axis[SDL_CONTROLLER_AXIS_LEFTY], deadZone, PAD_MAIN_STICK_LIMIT);
  s.substickX = StickAxis(c.axis[SDL_CONTROLLER_AXIS_RIGHTX], deadZone, PAD_SUBSTICK_LIMIT);
  s.substickY = StickAxis(-c.axis[SDL_CONTROLLER_AXIS_RIGHTY], deadZone, PAD_SUBSTICK_LIMIT);
  s.triggerLeft = TriggerAxis(c.axis[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
  s.triggerRight = TriggerAxis(c.axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
  // The click bit needs the trigger at full scale, as TriggerAxis returns the limit for nothing
  // less.
  if (s.triggerLeft == PAD_TRIGGER_LIMIT) s.button |= PAD_TRIGGER_L;
  if (s.triggerRight == PAD_TRIGGER_LIMIT) s.button |= PAD_TRIGGER_R;
  static const struct {
    SDL_GameControllerButton button;
    u16 bit;
  } kButtons[] = {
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
  };
  for (const auto& b : kButtons) {
    if (c.button[b.button]) s.button |= b.bit;
  }
  return s;
}

// Each axis is chosen separately, so X may come from one device and Y from the other. The error
// field is not taken from either input.
PADStatus HostPadMerge(const PADStatus& a, const PADStatus& b) {
  PADStatus s;
  s.button = static_cast<u16>(a.button | b.button);
  s.stickX = Larger(a.stickX, b.stickX);
  s.stickY = Larger(a.stickY, b.stickY);
  s.substickX = Larger(a.substickX, b.substickX);
  s.substickY = Larger(a.substickY, b.substickY);
  s.triggerLeft = a.triggerLeft > b.triggerLeft ? a.triggerLeft : b.triggerLeft;
  s.triggerRight = a.triggerRight > b.triggerRight ? a.triggerRight : b.triggerRight;
  return s;
}

// Connecting a known instance again returns its existing port. Otherwise the lowest free port is
// taken, or -1 is returned when all are in use.
int HostPadPortTable::Connect(s32 instance) {
  if (const int port = PortOf(instance); port >= 0) return port;
  for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    if (instance_[port] < 0) {
      instance_[port] = instance;
      return port;
    }
  }
  return -1;
}

// Other controllers keep their ports; nothing moves down to fill the gap. An unknown instance
// changes nothing and returns -1.
int HostPadPortTable::Disconnect(s32 instance) {
  const int port = PortOf(instance);
  if (port >= 0) instance_[port] = -1;
  return port;
}

int HostPadPortTable::PortOf(s32 instance) const {
  // Free ports hold a negative value, so without this test a lookup of -1 would match one.
  if (instance < 0) return -1;
  for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    if (instance_[port] == instance) return port;
  }
  return -1;
}

// A free port and a port number out of range both give -1, which Disconnect ignores.
s32 HostPadPortTable::At(int port) const { return port >= 0 && port < PAD_MAX_CONTROLLERS ? instance_[port] : -1; }
