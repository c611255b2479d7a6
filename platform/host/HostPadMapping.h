// How the host's keyboard and game controllers become console pad states:
// pure functions of the host's key and controller codes, and the table that
// gives connecting controllers their ports.
//
// Default key map (port 0):
//   arrow keys        main stick (full deflection)
//   T F G H           pad up, left, down, right
//   I J K L           C stick up, left, down, right
//   A B X Y Z         the buttons of those names
//   Q, E              left, right trigger pulled fully (with the L, R button)
//   Return            Start
// Controllers: left stick, right stick (C stick) and triggers scaled to the
// pad's ranges (sticks through a dead zone, y pushed up positive), a trigger
// at full travel also presses L or R; A B X Y, the d-pad and Start to
// theirs, the right shoulder button to Z.
#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include "platform/pad/pad.h"

// The dead zone of controller sticks, in SDL axis units (0-32767).
constexpr int kHostPadDefaultDeadZone = 8000;

// One controller's axes and buttons as SDL reports them.
struct HostControllerState {
  s16 axis[SDL_CONTROLLER_AXIS_MAX] = {};
  bool button[SDL_CONTROLLER_BUTTON_MAX] = {};
};

// The pad state of the keys down (indexed by SDL scancode, count entries).
PADStatus HostPadFromKeyboard(const bool* keyDown, int count);
PADStatus HostPadFromController(const HostControllerState& controller, int deadZone);
// Two sources on one port: buttons OR-ed, on each axis the larger
// deflection, the larger trigger pull.
PADStatus HostPadMerge(const PADStatus& a, const PADStatus& b);

// Keys or buttons as a window's events leave them, read once per pad read:
// a read sees each one held, or pressed since the read before, so a tap
// that begins and ends between two reads is still seen once.
template <int kCount>
class HostPressLatch {
 public:
  void Press(int i) {
    if (i < 0 || i >= kCount) return;
    held_[i] = true;
    unseen_[i] = true;
  }
  void Release(int i) {
    if (i >= 0 && i < kCount) held_[i] = false;
  }
  // Every key released (the window lost the focus); taps not yet read stay.
  void ReleaseAll() {
    for (bool& held : held_) held = false;
  }
  // Fills down[0..kCount) for a read; the presses are seen from then on.
  void Read(bool* down) {
    for (int i = 0; i < kCount; ++i) {
      down[i] = held_[i] || unseen_[i];
      unseen_[i] = false;
    }
  }

 private:
  bool held_[kCount] = {};
  bool unseen_[kCount] = {};
};

// Ports 0-3 given to controllers in the order they connect: each takes the
// lowest free port; a removed one frees its port. Controllers are known by
// their host instance ids.
class HostPadPortTable {
 public:
  // The controller's port (a new one takes the lowest free port); -1 when
  // all four ports are taken.
  int Connect(s32 instance);
  // The port the controller leaves; -1 when it had none.
  int Disconnect(s32 instance);
  int PortOf(s32 instance) const;
  // The controller on the port; -1 when none.
  s32 At(int port) const;

 private:
  s32 instance_[PAD_MAX_CONTROLLERS] = {-1, -1, -1, -1};
};
