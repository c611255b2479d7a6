/*
 * Carries finished video frames into an SDL window and turns window events into requests to the
 * host. After Open has built the window and renderer, PumpEvents marks an exposed or resized
 * window for repainting, and Present draws when that mark is set or the video output's frame
 * serial has moved on. Present also makes the streaming texture, because its size comes from the
 * frame. Close can run repeatedly and leaves a user's close request standing until the next
 * successful Open.
 */
#include "platform/host/HostWindow.h"

#include <SDL2/SDL.h>

#include "platform/gx/GXTypes.h"
#include "platform/os/OSAlarm.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"

HostWindow::~HostWindow() { Close(); }

bool HostWindow::Open(const char* title, int scale) {
  if (window_ != nullptr) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    OSReport("host window: %s\n", SDL_GetError());
    return false;
  }
  // SDL's invisible drivers open windows nobody sees: that is no display,
  // which the caller reports.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (scale < 1) scale = 1;
  const int height = VIGetTvFormat() == VI_PAL ? 528 : 480;
  // At scale 2 a PAL window is 1280 x 1056; a scale below 1 counts as 1.
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, height * scale,
                             SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (renderer_ == nullptr) {
    OSReport("host window: %s\n", SDL_GetError());
    Close();
    return false;
  }
  // SDL reads this hint when a texture is created, so it has to be set before Present makes one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_RenderSetLogicalSize(renderer_, 640, height);
  closed_ = false;
  redraw_ = true;
  shownSerial_ = 0;
  return true;
}

void HostWindow::SetEventListener(EventListener listener, void* context) {
  listener_ = listener;
  listenerContext_ = context;
}

bool HostWindow::PumpEvents() {
  // Without a window the result is false only if the user closed it, not if it was never opened.
  if (window_ == nullptr) return !closed_;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (listener_ != nullptr) listener_(event, listenerContext_);
    // F12 is the console's reset button.
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.scancode == SDL_SCANCODE_F12) {
      HostSetResetButton(event.type == SDL_KEYDOWN);
    }
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      redraw_ = true;
    }
    const bool closeWindow = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                             event.window.windowID == SDL_GetWindowID(window_);
    if (event.type == SDL_QUIT || closeWindow) {
      closed_ = true;
      HostRequestStop();
    }
  }
  return !closed_;
}

void HostWindow::Present() {
  if (renderer_ == nullptr) return;
  // Presenting waits for the display's vertical sync: only do it for a new
  // frame or a window that needs repainting.
  const bool newFrame = HostVIFrameSerial() != shownSerial_;
  if (!newFrame && !redraw_) return;
  redraw_ = false;
  if (newFrame) {
    HostVIFrame frame;
    if (HostVIGetLastFrame(&frame)) {
      // The texture is kept from frame to frame and rebuilt only when the frame size changes, for
      // instance from 480 to 528 lines.
      if (texture_ == nullptr || frame.width != textureWidth_ || frame.height != textureHeight_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     static_cast<int>(frame.width), static_cast<int>(frame.height));
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
        SDL_RenderSetLogicalSize(renderer_, static_cast<int>(frame.width), static_cast<int>(frame.height));
      }
      if (texture_ != nullptr) {
        // Rows are packed at three bytes per pixel, so 640 pixels give a pitch of 1920 bytes.
        SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), static_cast<int>(frame.width * 3));
      }
      // Taken from the fetched frame, so one finished since the check above is not drawn twice; if
      // the fetch fails, the next call tries again.
      shownSerial_ = frame.serial;
    }
  }
  // The clear ignores the logical size, so the bars around the picture are black too.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_ != nullptr) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void HostWindow::Close() {
  // Destroying a renderer also frees its textures, so the texture must go first.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
}
