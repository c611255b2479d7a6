// Host stream slots: a voice playing a format-5 sample streams DSP-ADPCM
// from a ring in audio RAM that a host callback keeps filled. Slot k rings
// in audio-RAM stream block k. Start-up leaves no slots and no callback, so
// a format-5 voice finds none and is dropped as it starts.
#pragma once

#include "platform/os/types.h"

constexpr u32 kSynthHostStreamSlots = 8;
constexpr u8 kSynthNoHostSlot = 255;

// What the host callback is told: the sample, the slot, and the stretch of
// the ring (byte offset, samples) to fill, with the stretch from the ring's
// start after a wrap.
struct SynthHostRequest {
  u16 sampleId;
  u16 slotId;
  u32 offset;
  u32 count;
  u32 zero;
  u32 secondCount;
};
// reason 0 open, 1 fill (returns the samples written), 2 close.
using SynthHostStreamCallback = u32 (*)(u32 reason, SynthHostRequest* request);

enum SynthHostSlotState : u8 {
  kSynthHostFree = 0,
  kSynthHostStreaming = 1,
  kSynthHostEndStop = 2,
  kSynthHostEndKill = 3
};

struct SynthHostStreamSlot {
  u8 state;
  u8 format;
  u8 voice;
  u32 write;
  u32 remaining;
  u32 lastPlay;
  SynthHostRequest request;
};

struct SynthHostStreamTable {
  u8 count;
  u32 ringLength;  // samples
  SynthHostStreamCallback callback;
  u16 idCounter;
  u8 voiceSlot[64];
  SynthHostStreamSlot slots[kSynthHostStreamSlots];
};
extern SynthHostStreamTable gSynthHostStreams;

void SynthHostStreamStartUp();
// A handle ((slot id << 8) | voice), or -1.
u32 SynthOpenHostStream(u8 voice);
void SynthCloseHostStream(u32 handle);
void SynthFeedHostStream(u8 slot, u32 playPosition);
void SynthServiceHostStreams();
