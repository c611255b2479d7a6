// The window that shows the video output: the frame on screen (640 x 480,
// 640 x 528 in PAL) scaled to the window with its aspect kept, presented
// with vertical sync. Runs on the thread that opened it (the main thread).
#pragma once

#include "platform/os/types.h"

union SDL_Event;

class HostWindow {
 public:
  HostWindow() = default;
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Opens a resizable window of the video size times `scale`; false (with a
  // report on the debug console) when no window can be opened, and false
  // without a report when the video driver is one of SDL's invisible ones.
  bool Open(const char* title, int scale = 1);
  bool IsOpen() const { return window_ != nullptr; }

  // Other host devices (keyboard and controllers) see every event first.
  using EventListener = void (*)(const SDL_Event& event, void* context);
  void SetEventListener(EventListener listener, void* context);

  // Handles pending window events; closing the window asks the program to
  // stop (HostRequestStop). Returns false once the window was closed.
  bool PumpEvents();
  // Shows the last presented video frame when it changed or the window needs
  // repainting; otherwise returns at once.
  void Present();
  void Close();

 private:
  struct SDL_Window* window_ = nullptr;
  struct SDL_Renderer* renderer_ = nullptr;
  struct SDL_Texture* texture_ = nullptr;
  u32 textureWidth_ = 0;
  u32 textureHeight_ = 0;
  u64 shownSerial_ = 0;
  bool closed_ = false;
  bool redraw_ = false;
  EventListener listener_ = nullptr;
  void* listenerContext_ = nullptr;
};
