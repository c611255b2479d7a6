// The engine's one way to the 3-D engine's renderer and to the frame time.
//
// It holds the display mode and the renderer made for it, installs the
// renderer's sorter, closes every frame (presents it and paces time) and
// publishes the frame timing the whole game reads: the frame counter, the
// frame time in seconds and in frame steps, the measured frame rate, pause,
// a time scale and a fixed-step (slow-motion) mode. Callers read and write
// the members directly.
//
// The game context drives it: its "renderer", "alphasorter" and
// "texturesorter" keywords call SetDisplayMode, CreateAlphaSorter and
// CreateTextureSorter; its pre-render handler calls WaitForRenderer and its
// post-render handler EndFrame. Everything runs on the main thread.
#pragma once

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiRenderer.h"
#include "engine/System/MAVOFrameClock.h"
#include "platform/os/types.h"

// Tests replace the clock the frame interface reads; they keep the whole
// struct in a zmtest::HooksGuard.
struct MAVONDLInterfaceHooks {
  // The clock EndFrame reads, seconds as a float; unset:
  // NiGetCurrentTimeInSec.
  f32 (*clock)() = nullptr;
  // The same clock in ticks, for the frame start in ticks; unset:
  // NiGetCurrentTicks.
  s64 (*ticks)() = nullptr;
};
MAVONDLInterfaceHooks& MAVOGetNDLInterfaceHooks();

class CMAVONDLInterface {
 public:
  // The one instance (a CMAVONDLInterfaceConsole), made on the first call
  // and destroyed at program exit.
  static CMAVONDLInterface* Get();

  CMAVONDLInterface() = default;
  // Releases the renderer reference.
  virtual ~CMAVONDLInterface();
  virtual void CreateRenderer(u32 uiWidth, u32 uiHeight, u32 uiFlags) = 0;
  virtual void ReleaseRenderer(u32 uiWidth, u32 uiHeight, u32 uiFlags) = 0;

  CMAVONDLInterface(const CMAVONDLInterface&) = delete;
  CMAVONDLInterface& operator=(const CMAVONDLInterface&) = delete;

  // Keeps the renderer when the mode is unchanged; otherwise releases it
  // and creates one for the new mode.
  void SetDisplayMode(u32 uiWidth, u32 uiHeight, u32 uiFlags);
  // Installs a new alpha-sorting accumulator in the renderer (both sorter
  // keywords make the same one).
  void CreateAlphaSorter();
  void CreateTextureSorter();
  // Sleeps until the renderer retired one more queued frame, if any.
  void WaitForRenderer();
  // Presents the frame and measures and paces the frame time.
  void EndFrame();
  // (height x 640) / (width x 480): 1.0 for 640 x 480.
  f32 GetAspectCorrection() const;

  // The clock value at the end of the previous frame, in seconds and in
  // ticks.
  f32 GetFrameStartTime() const { return frameStartTime; }
  s64 GetFrameStartTicks() const { return frameStartTicks; }

  u32 width = 0;
  u32 height = 0;
  u32 flags = 0;
  // The frame clock (engine/System/MAVOFrameClock.h).
  f32& frameStartTime = gMAVOFrameStartTime;
  s64& frameStartTicks = gMAVOFrameStartTicks;
  f32 frameTime = 0.0f;
  f32 frameRate = 60.0f;
  f32 scaledFrameSteps = 0.0f;
  f32 rateWindowStart = 0.0f;
  u32 measuredFrameRate = 0;
  u32 framesInWindow = 0;
  u32 frameCounter = 0;
  u32 frameLock = 0;
  f32 frameSteps = 0.0f;
  f32 rawFrameTime = 0.0f;
  u32 paused = 0;
  f32 timeScale = 1.0f;
  u32 fixedStep = 0;
  f32 fixedStepScale = 1.0f;
  f32 fixedStepClock = 0.0f;
  // The fixed-step clock in ticks, moved on with it.
  s64 fixedStepTicks = 0;
  NiRefPtr<NiRenderer> renderer;
};
