// The keyboard and game controllers of the window as the controller layer's
// input source. The window's event pump updates the input state; each
// PADRead takes a snapshot of it under a lock. The keyboard always drives
// port 0 (merged with a controller there); controllers take ports 0-3 in
// the order they connect and are opened as they connect. Rumble runs on a
// controller until it is stopped.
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

 private:
  static void OnEvent(const SDL_Event& event, void* context);
  void HandleEvent(const SDL_Event& event);
  // Opens the game controllers not yet on a port while ports are free.
  void OpenControllers();
  void CloseController(int port);
  void Rumble(int port, bool on);

  std::mutex mutex_;
  HostWindow* window_ = nullptr;
  bool controllersStarted_ = false;
  int deadZone_ = kHostPadDefaultDeadZone;
  bool keys_[SDL_NUM_SCANCODES] = {};
  HostPadPortTable ports_;
  SDL_GameController* handles_[PAD_MAX_CONTROLLERS] = {};
  HostControllerState controllers_[PAD_MAX_CONTROLLERS];
  bool motorOn_[PAD_MAX_CONTROLLERS] = {};
  u32 rumbleIssued_[PAD_MAX_CONTROLLERS] = {};  // SDL ticks of the last rumble request
};
