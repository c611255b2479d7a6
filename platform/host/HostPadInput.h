// The keyboard and game controllers of the window as the controller layer's
// input source. The window's event pump updates the input state; each
// PADRead takes a snapshot of it under a lock. The keyboard always drives
// port 0 (merged with a controller there); controllers take ports 0-3 in
// the order they connect and are opened as they connect. A key or button
// pressed and released between two reads reads as pressed once. Rumble runs
// on a controller until it is stopped.
#pragma once

#include <mutex>

#include "platform/host/HostPadMapping.h"
#include "platform/pad/PADHost.h"

class HostWindow;
union SDL_Event;

class HostPadInput : public HostPadSource {
 public:
  HostPadInput() = default;
  ~HostPadInput() override;
  HostPadInput(const HostPadInput&) = delete;
  HostPadInput& operator=(const HostPadInput&) = delete;

  // Starts SDL's game-controller subsystem, listens to the window's events
  // and becomes the controller layer's source. False (with a report) when
  // the subsystem cannot start; the keyboard then still works.
  bool Open(HostWindow& window);
  void Close();

  void SetDeadZone(int deadZone) { deadZone_ = deadZone; }

  void Read(u64 readIndex, PADStatus status[PAD_MAX_CONTROLLERS]) override;
  void SetMotor(s32 channel, bool on) override;

  // One of the window's events (tests hand in their own). A key or button
  // pressed is seen by the next read even when released before it.
  void HandleEvent(const SDL_Event& event);

 private:
  static void OnEvent(const SDL_Event& event, void* context);
  // Opens the game controllers not yet on a port while ports are free.
  void OpenControllers();
  void CloseController(int port);
  void Rumble(int port, bool on);

  std::mutex mutex_;
  HostWindow* window_ = nullptr;
  bool controllersStarted_ = false;
  int deadZone_ = kHostPadDefaultDeadZone;
  HostPressLatch<SDL_NUM_SCANCODES> keys_;
  HostPadPortTable ports_;
  SDL_GameController* handles_[PAD_MAX_CONTROLLERS] = {};
  HostControllerState controllers_[PAD_MAX_CONTROLLERS];  // the axes; the buttons are latched
  HostPressLatch<SDL_CONTROLLER_BUTTON_MAX> buttons_[PAD_MAX_CONTROLLERS];
  bool motorOn_[PAD_MAX_CONTROLLERS] = {};
  u32 rumbleIssued_[PAD_MAX_CONTROLLERS] = {};  // SDL ticks of the last rumble request
};
