#include "engine/NDL/MAVONDLInterface.h"

#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiAlphaAccumulator.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/NDL/MAVONDLInterfaceConsole.h"
#include "platform/os/OSHost.h"

namespace {
MAVONDLInterfaceHooks s_ndlInterfaceHooks;

f32 NDLClock() { return s_ndlInterfaceHooks.clock != nullptr ? s_ndlInterfaceHooks.clock() : NiGetCurrentTimeInSec(); }
s64 NDLTicks() { return s_ndlInterfaceHooks.ticks != nullptr ? s_ndlInterfaceHooks.ticks() : NiGetCurrentTicks(); }
}  // namespace

MAVONDLInterfaceHooks& MAVOGetNDLInterfaceHooks() { return s_ndlInterfaceHooks; }

namespace {
// The single-precision value of 0.1: the longest frame time.
constexpr f32 kMaxFrameTime = 0.1f;
}  // namespace

CMAVONDLInterface* CMAVONDLInterface::Get() {
  static CMAVONDLInterfaceConsole s_kInstance;
  return &s_kInstance;
}

CMAVONDLInterface::~CMAVONDLInterface() { renderer = nullptr; }

void CMAVONDLInterface::SetDisplayMode(u32 uiWidth, u32 uiHeight, u32 uiFlags) {
  if (renderer && uiWidth == width && uiHeight == height && uiFlags == flags) return;
  if (renderer) {
    // Only one renderer exists at a time: the old one goes first.
    ReleaseRenderer(uiWidth, uiHeight, uiFlags);
    renderer = nullptr;
  }
  width = uiWidth;
  height = uiHeight;
  flags = uiFlags;
  CreateRenderer(uiWidth, uiHeight, uiFlags);
}

void CMAVONDLInterface::CreateAlphaSorter() {
  if (!renderer) return;
  renderer->SetAccumulator(MAVO_NEW NiAlphaAccumulator);
}

void CMAVONDLInterface::CreateTextureSorter() { CreateAlphaSorter(); }

void CMAVONDLInterface::WaitForRenderer() {
  if (!renderer) return;
  renderer->WaitUntilReady();
}

f32 CMAVONDLInterface::GetAspectCorrection() const { return (f32(height) * 640.0f) / (f32(width) * 480.0f); }

void CMAVONDLInterface::EndFrame() {
  if (!renderer) return;
  const f32 fStep = 1.0f / frameRate;

  renderer->EndRender();
  renderer->PresentFrame();

  if (frameLock != 0) {
    // A frame that took exactly one retrace can measure a hair under the
    // step once the single-precision clock's rounding is in the difference;
    // waiting for the next retrace then would run the game at half rate.
    // A frame within a hundredth of a step of the whole step counts as one.
    // Each turn waits (a retrace, in deterministic time): reading the clock
    // does not move it.
    const f32 fWaitBelow = fStep * 0.99f;
    while (NDLClock() - frameStartTime < fWaitBelow) HostWaitStep();
  }

  f32 fNow;
  s64 ticksNow;
  if (fixedStep != 0) {
    fNow = fixedStepClock;
    fixedStepClock += 1.0f / (frameRate * fixedStepScale);
    ticksNow = fixedStepTicks;
    fixedStepTicks += s64(f64(OS_TIMER_CLOCK) / f64(frameRate * fixedStepScale));
  } else {
    fNow = NDLClock();
    ticksNow = NDLTicks();
  }

  ++frameCounter;
  ++framesInWindow;
  if (fNow - rateWindowStart > 1.0f) {
    measuredFrameRate = framesInWindow;
    framesInWindow = 0;
    rateWindowStart = fNow;
  }

  rawFrameTime = fNow - frameStartTime;
  if (frameLock != 0) {
    // Rounded to whole frame steps, halves up.
    u32 uiSteps = NiConsoleTruncate<u32>(rawFrameTime / fStep);
    if (rawFrameTime - f32(uiSteps) * fStep >= 0.5f * fStep) ++uiSteps;
    rawFrameTime = f32(uiSteps) * fStep;
  }
  if (rawFrameTime > kMaxFrameTime) rawFrameTime = kMaxFrameTime;

  if (paused != 0) {
    frameTime = 0.0f;
    scaledFrameSteps = 0.0f;
  } else {
    frameSteps = rawFrameTime / fStep;
    frameTime = rawFrameTime * timeScale;
    scaledFrameSteps = frameSteps * timeScale;
  }
  frameStartTime = fNow;
  frameStartTicks = ticksNow;
}
