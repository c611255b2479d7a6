/*
 * Starts the library and drives its output cycle. Start-up allocates the ring, boots the DSP and
 * starts the DMA, then starts the later layers through their hooks. From then on each DMA
 * interrupt programs another block and either runs the frame or leaves it pending for the DSP's
 * resume callback. The flags in gSynthOutput link the two callbacks, and the mask functions guard
 * the rest of the library against them.
 */
#include "soundlib/SynthInit.h"

#include <cstring>

#include "platform/audio/ai.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthDSP.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthGroup.h"
#include "soundlib/SynthHooks.h"

SynthLibraryHooks gSynthHooks;
SynthConfig gSynthConfig;
SynthOutputState gSynthOutput;
thread_local SynthMaskState gSynthMask;

namespace {

SynthAllocHooks g_allocHooks{nullptr, nullptr};

// The physical address of an output block (the cached view less 0x80000000).
u32 BlockAddress(u32 index) { return HostMemAddress(gSynthOutput.ring + index * kSynthOutputBlockBytes) - 0x80000000u; }

// The hook is read on every run, so a frame driver set after output has started is still picked
// up.
void RunAudioFrame() {
  if (gSynthHooks.audioFrame != nullptr) gSynthHooks.audioFrame();
}

// Runs the frame with interrupts enabled; the running flag keeps a second
// interrupt from starting another inside it.
void RunGatedFrame() {
  gSynthOutput.frameRunning = 1;
  OSEnableInterrupts();
  if (gSynthOutput.frameCallback != nullptr) gSynthOutput.frameCallback();
  OSDisableInterrupts();
  gSynthOutput.frameRunning = 0;
}

}  // namespace

// The pair is copied, so the caller's structure need not outlive the call.
void SynthSetAllocHooks(const SynthAllocHooks* hooks) { g_allocHooks = *hooks; }

void* SynthAlloc(u32 size) { return g_allocHooks.allocate != nullptr ? g_allocHooks.allocate(size) : nullptr; }

void SynthFree(void* block) {
  if (g_allocHooks.free != nullptr) g_allocHooks.free(block);
}

s32 SynthInit(u8 voices, u8 songVoiceLimit, u8 effectVoiceLimit, u8 studios, u8 flags, u32 aramSize) {
  // Cleared first and set again only at the very end, so a failed start leaves the library marked
  // as not running.
  gSynthConfig.initialised = 0;
  if (g_allocHooks.allocate == nullptr || g_allocHooks.free == nullptr) return -1;
  gSynthConfig.maxVoices = voices < 64 ? voices : 64;
  gSynthConfig.songVoiceLimit = songVoiceLimit;
  gSynthConfig.effectVoiceLimit = effectVoiceLimit;
  gSynthConfig.studios = studios < 8 ? studios : 8;
  if (!SynthStartHardware(flags)) return -1;
  SynthClearGroups();
  SynthResetDirectories(0, aramSize);
  if (gSynthHooks.startSequencer != nullptr) gSynthHooks.startSequencer();
  gSynthConfig.suspended = 0;
  if (gSynthHooks.startMixer != nullptr) gSynthHooks.startMixer(gSynthConfig.outputRate, gSynthConfig.maxVoices);
  if (gSynthHooks.startStreams != nullptr) gSynthHooks.startStreams();
  if (gSynthHooks.startHostStreams != nullptr) gSynthHooks.startHostStreams();
  if (gSynthHooks.resetEmitters != nullptr) gSynthHooks.resetEmitters(flags);
  gSynthConfig.initialised = 1;
  return 0;
}

// Runs the stages with interrupts masked, each only if the one before succeeded. The mask is
// dropped on success and failure alike, and the DMA starts only after that, when every stage has
// worked.
bool SynthStartHardware(u8 flags) {
  SynthStartCritical();
  if (gSynthHooks.resetFrameDriver != nullptr) gSynthHooks.resetFrameDriver();
  u32 rate = 0;
  bool started = SynthStartOutput(&rate);
  if (started && gSynthHooks.startMixerDSP != nullptr) {
    started = gSynthHooks.startMixerDSP(gSynthConfig.maxVoices, gSynthConfig.studios, flags & 1u);
  }
  if (started) started = SynthBootDSP(flags) != 0;
  SynthLeaveCritical();
  if (started) AIStartDMA();
  return started;
}

bool SynthStartOutput(u32* outputRate) {
  u8* ring = static_cast<u8*>(SynthAlloc(kSynthOutputBlocks * kSynthOutputBlockBytes));
  if (ring == nullptr) return false;
  if (HostMemAddress(ring) == 0) {
    // The interface plays main memory only: a block from elsewhere is no use.
    OSReport("Synth: the output ring is not in main memory\n");
    SynthFree(ring);
    return false;
  }
  // The DMA reads main memory, not the CPU cache, so the silence has to be flushed before the
  // first block plays.
  std::memset(ring, 0, kSynthOutputBlocks * kSynthOutputBlockBytes);
  DCFlushRange(ring, kSynthOutputBlocks * kSynthOutputBlockBytes);
  gSynthOutput.ring = ring;
  gSynthOutput.framePending = 0;
  gSynthOutput.dspReady = 1;
  // Must name the block given to AIInitDMA below; the first interrupt then moves on to block 2.
  gSynthOutput.blockIndex = 1;
  gSynthOutput.frameRunning = 0;
  gSynthOutput.frameCallback = RunAudioFrame;
  AIRegisterDMACallback(SynthOutputDMACallback);
  AIInitDMA(BlockAddress(1), kSynthOutputBlockBytes);
  gSynthConfig.voiceClock = 32;
  *outputRate = gSynthConfig.outputRate;
  return true;
}

void SynthOutputDMACallback() {
  const u32 index = (gSynthOutput.blockIndex + 1) % kSynthOutputBlocks;
  gSynthOutput.blockIndex = index;
  // Programmed before the frame runs, so a long frame cannot hold up the next block.
  AIInitDMA(BlockAddress(index), kSynthOutputBlockBytes);
  gSynthOutput.lastDMATick = OSGetTick();
  if (gSynthOutput.dspReady != 0) {
    // An interrupt that lands inside a running frame starts nothing and leaves nothing pending.
    if (gSynthOutput.frameRunning == 0) RunGatedFrame();
  } else {
    gSynthOutput.framePending = 1;
  }
}

void SynthDSPInitCallback(void*) {
  gSynthOutput.dspReady = 1;
  gSynthDSP.bootDone = 1;
}

void SynthDSPResumeCallback(void*) {
  gSynthOutput.dspReady = 1;
  if (gSynthOutput.framePending != 0) {
    // Cleared before the frame runs, because interrupts are enabled inside it and a DMA interrupt
    // may set it again.
    gSynthOutput.framePending = 0;
    if (gSynthOutput.frameRunning == 0) RunGatedFrame();
  }
}

// Sets the count to 1 whatever it was, unlike SynthEnterCritical, so it must be the outermost
// section. SynthLeaveCritical ends it.
void SynthStartCritical() {
  gSynthMask.saved = OSDisableInterrupts();
  gSynthMask.count = 1;
}

void SynthEnterCritical() {
  // Only the outermost enter saves the state; a nested one would save "disabled" and the last
  // leave would restore that.
  if (gSynthMask.count == 0) gSynthMask.saved = OSDisableInterrupts();
  ++gSynthMask.count;
}

// Every leave needs its own enter: from 0 the 16-bit count would wrap to 65535 and nothing would
// be restored.
void SynthLeaveCritical() {
  if (--gSynthMask.count == 0) OSRestoreInterrupts(gSynthMask.saved);
}

void SynthDisableInterrupts() { OSDisableInterrupts(); }
void SynthEnableInterrupts() { OSEnableInterrupts(); }

u8* SynthGetMixBuffer() {
  // The ring wraps, so with blockIndex 3 the frame fills block (3 + 2) % 4 = 1.
  return gSynthOutput.ring + ((gSynthOutput.blockIndex + 2) % kSynthOutputBlocks) * kSynthOutputBlockBytes;
}

u32 SynthMicrosecondsSinceOutputDMA() {
  // Unsigned subtraction stays right when the tick counter wraps between the two readings.
  const u32 ticks = OSGetTick() - gSynthOutput.lastDMATick;
  // The timer runs at a quarter of the bus clock. At 162 MHz the divisor is 324, so 202500 ticks
  // give 5000 microseconds.
  return ticks * 8 / ((OSGetBusClock() / 4) / 125000);
}
