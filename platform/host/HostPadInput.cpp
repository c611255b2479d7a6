/*
 * Collects window events into latched keys, latched buttons and controller axes, and turns them
 * into pad statuses when the controller layer reads. Open connects the object to the window and
 * the controller layer, after which HandleEvent writes the state and Read consumes it, both under
 * one mutex. A port number indexes the handle, axes, buttons and motor flag alike, and the port
 * table links it to SDL's instance id. Motor flags belong to the port rather than the controller,
 * so they outlast a disconnection.
 */
#include "platform/host/HostPadInput.h"

#include <SDL2/SDL.h>

#include "platform/host/HostWindow.h"
#include "platform/os/os.h"

namespace {

// SDL limits one rumble request's length: a running motor is asked again
// well before its request ends.
constexpr u32 kRumbleRequestMs = 10000;
constexpr u32 kRumbleRenewMs = 5000;

}  // namespace

HostPadInput::~HostPadInput() { Close(); }

bool HostPadInput::Open(HostWindow& window) {
  window_ = &window;
  // Listener and source are registered before the subsystem starts, so the keyboard works even
  // when this returns false.
  window.SetEventListener(&HostPadInput::OnEvent, this);
  HostPadSetSource(this);
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    OSReport("host pads: no game controllers: %s\n", SDL_GetError());
    return false;
  }
  // Must be set before the scan, because OpenControllers returns at once without it.
  controllersStarted_ = true;
  OpenControllers();
  return true;
}

void HostPadInput::Close() {
  // Another source may have been set since Open; that one is left in place.
  if (HostPadGetSource() == this) HostPadSetSource(nullptr);
  if (window_ != nullptr) window_->SetEventListener(nullptr, nullptr);
  window_ = nullptr;
  // The controllers are closed while their subsystem is still running.
  for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) CloseController(port);
  if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  controllersStarted_ = false;
}

void HostPadInput::OnEvent(const SDL_Event& event, void* context) {
  static_cast<HostPadInput*>(context)->HandleEvent(event);
}

void HostPadInput::HandleEvent(const SDL_Event& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = event.key.keysym.scancode;
      if (event.type == SDL_KEYDOWN) {
        keys_.Press(code);
      } else {
        keys_.Release(code);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      // Keys released while another window has the focus are never seen.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_.ReleaseAll();
      break;
    case SDL_CONTROLLERDEVICEADDED:
      OpenControllers();
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // A removal event carries the instance id, which the port table knows. An added event
      // carries a device index instead, so that case simply rescans all devices.
      const int port = ports_.PortOf(event.cdevice.which);
      if (port >= 0) CloseController(port);
      // The port just freed can go to a controller that found every port taken earlier.
      OpenControllers();
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int port = ports_.PortOf(event.caxis.which);
      if (port >= 0 && event.caxis.axis < SDL_CONTROLLER_AXIS_MAX) {
        controllers_[port].axis[event.caxis.axis] = event.caxis.value;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int port = ports_.PortOf(event.cbutton.which);
      if (port >= 0 && event.cbutton.state == SDL_PRESSED) {
        buttons_[port].Press(event.cbutton.button);
      } else if (port >= 0) {
        buttons_[port].Release(event.cbutton.button);
      }
      break;
    }
    default:
      break;
  }
}

void HostPadInput::OpenControllers() {
  if (!controllersStarted_) return;
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index)) continue;
    const s32 instance = SDL_JoystickGetDeviceInstanceID(index);
    // Scans repeat with each device added or removed, so controllers already on a port are skipped
    // here.
    if (ports_.PortOf(instance) >= 0) continue;
    SDL_GameController* handle = SDL_GameControllerOpen(index);
    if (handle == nullptr) continue;
    const int port = ports_.Connect(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle)));
    if (port < 0) {
      SDL_GameControllerClose(handle);
      return;  // every port is taken
    }
    handles_[port] = handle;
    controllers_[port] = HostControllerState{};
    buttons_[port] = {};
    // The port's motor may have been switched on before this controller arrived.
    if (motorOn_[port]) Rumble(port, true);
  }
}

void HostPadInput::CloseController(int port) {
  if (handles_[port] == nullptr) return;
  ports_.Disconnect(ports_.At(port));
  SDL_GameControllerClose(handles_[port]);
  handles_[port] = nullptr;
  controllers_[port] = HostControllerState{};
  buttons_[port] = {};
}

// Records the time of the request so that Read can tell when to renew it. Switching off sends zero
// strength and zero duration.
void HostPadInput::Rumble(int port, bool on) {
  if (handles_[port] == nullptr) return;
  const u16 strength = on ? 0xFFFF : 0;
  SDL_GameControllerRumble(handles_[port], strength, strength, on ? kRumbleRequestMs : 0);
  rumbleIssued_[port] = SDL_GetTicks();
}

void HostPadInput::Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) {
  std::lock_guard<std::mutex> lock(mutex_);
  const u32 now = SDL_GetTicks();
  for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    PADStatus s;
    s.err = PAD_ERR_NO_CONTROLLER;
    if (handles_[port] != nullptr) {
      // The latched buttons are filled into a copy; the stored state keeps only the axes.
      HostControllerState controller = controllers_[port];
      buttons_[port].Read(controller.button);
      s = HostPadFromController(controller, deadZone_);
      // Unsigned subtraction stays right when the tick counter wraps: issued at 4294967000 and
      // read at 4704, the difference is 5000 and the request is renewed. Renewal happens only
      // here, so a long rumble depends on regular reads.
      if (motorOn_[port] && now - rumbleIssued_[port] >= kRumbleRenewMs) Rumble(port, true);
    }
    if (port == 0) {
      bool keys[SDL_NUM_SCANCODES];
      keys_.Read(keys);
      const PADStatus keyboard = HostPadFromKeyboard(keys, SDL_NUM_SCANCODES);
      // Without a controller on port 0, the keyboard's status replaces the no-controller one
      // entirely.
      s = handles_[0] != nullptr ? HostPadMerge(s, keyboard) : keyboard;
    }
    status[port] = s;
  }
}

// The flag is kept even when the port is empty, and OpenControllers starts the motor once a
// controller connects. The channel is used directly as an index, so it must be a valid port.
void HostPadInput::SetMotor(s32 channel, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  motorOn_[channel] = on;
  Rumble(channel, on);
}
