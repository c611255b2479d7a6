// Library start-up, the 5 ms output cycle and the nested interrupt mask.
//
// Output: a ring of four 640-byte blocks (160 stereo frames, 5 ms at
// 32000 Hz). Each output-DMA interrupt programs the next block and, when the
// DSP has taken the last command list, runs one audio frame, which fills the
// block two ahead of the one playing. While the DSP is busy the frame waits
// for the DSP's resume callback; at most one frame waits, and frames never
// nest.
//
// The nested mask is the OS interrupt lock: the first enter disables
// interrupts and saves the state, the last leave restores it. It is for the
// caller's thread; the frame uses the plain disable and enable.
#pragma once

#include <atomic>

#include "platform/os/types.h"

struct SynthAllocHooks {
  void* (*allocate)(u32 size);
  void (*free)(void* block);
};

struct SynthConfig {
  u8 maxVoices = 0;
  u8 songVoiceLimit = 0;
  u8 effectVoiceLimit = 0;
  u8 studios = 0;
  u32 outputRate = 32000;
  u32 voiceClock = 0;  // 32 once output runs; the voice scheduling idles while 0
  u8 initialised = 0;
  u8 suspended = 0;  // voice allocation refuses every start while set
};
extern SynthConfig gSynthConfig;

constexpr u32 kSynthOutputBlockBytes = 640;
constexpr u32 kSynthOutputBlocks = 4;

// The frame gate and the output ring; the flags are shared with interrupt
// level.
struct SynthOutputState {
  u8* ring = nullptr;
  std::atomic<u32> blockIndex{0};
  std::atomic<u32> dspReady{0};
  std::atomic<u32> framePending{0};
  std::atomic<u32> frameRunning{0};
  std::atomic<u32> lastDMATick{0};
  void (*frameCallback)() = nullptr;
};
extern SynthOutputState gSynthOutput;

// The nesting of SynthEnterCritical, per thread: interrupts are masked per
// thread (a thread at interrupt level holds the interrupt lock). Shared by
// the threads, the count would let one enter without the lock while another
// was inside at interrupt level, and the last to leave would restore the
// other's level, keeping the interrupts masked on its own thread for good.
struct SynthMaskState {
  u16 count = 0;
  BOOL saved = FALSE;
};
extern thread_local SynthMaskState gSynthMask;

void SynthSetAllocHooks(const SynthAllocHooks* hooks);
void* SynthAlloc(u32 size);
void SynthFree(void* block);

// Starts the library: 0, or -1 when the hooks are missing or the hardware
// does not start (the interrupt state is restored either way).
s32 SynthInit(u8 voices, u8 songVoiceLimit, u8 effectVoiceLimit, u8 studios, u8 flags, u32 aramSize);
bool SynthStartHardware(u8 flags);
// Allocates and starts the output ring; reports the output rate.
bool SynthStartOutput(u32* outputRate);

void SynthOutputDMACallback();
void SynthDSPInitCallback(void* task);
void SynthDSPResumeCallback(void* task);

void SynthStartCritical();
void SynthEnterCritical();
void SynthLeaveCritical();
// The nested mask held for the life of the object.
struct SynthCriticalSection {
  SynthCriticalSection() { SynthEnterCritical(); }
  ~SynthCriticalSection() { SynthLeaveCritical(); }
  SynthCriticalSection(const SynthCriticalSection&) = delete;
  SynthCriticalSection& operator=(const SynthCriticalSection&) = delete;
};
void SynthDisableInterrupts();
void SynthEnableInterrupts();

// The block the next frame fills: two after the one playing.
u8* SynthGetMixBuffer();
u32 SynthMicrosecondsSinceOutputDMA();
