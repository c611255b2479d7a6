// The library's share of audio RAM and every copy into it.
//
// Layout: [base, base + 1280) zeros, never handed out; samples from
// base + 1280 growing up to the sample top; stream blocks from the end
// growing down to the stream top; end = min(base + size, audio-RAM size).
// Copies go through the platform's transfer queue by two rings of 16
// requests: low priority for samples and the zero block, high for stream
// data. A full ring is waited on, taking wait steps so deterministic time
// delivers the completion; a ring found full with interrupts already masked
// could never drain, and panics instead.
#pragma once

#include <atomic>

#include "platform/audio/arq.h"
#include "platform/os/types.h"

constexpr u32 kSynthZeroBlockBytes = 1280;
constexpr u32 kSynthTransferSlots = 16;
constexpr u32 kSynthStreamBlocks = 64;
constexpr u8 kSynthNoStreamBlock = 255;
constexpr u32 kSynthTransferOwner = 42;

using SynthTransferCallback = void (*)(u32 userData);

struct SynthTransferSlot {
  ARQRequest request{};
  SynthTransferCallback callback = nullptr;
  u32 userData = 0;
};

struct SynthTransferRing {
  SynthTransferSlot slots[kSynthTransferSlots];
  u8 next = 0;
  std::atomic<u8> pending{0};
};

struct SynthStreamBlock {
  u8 next = kSynthNoStreamBlock;
  u32 address = 0;
  u32 size = 0;
  u32 capacity = 0;
};

struct SynthARAMState {
  u32 base = 0;
  u32 sampleTop = 0;
  u32 streamTop = 0;
  u32 end = 0;
  SynthTransferRing low;
  SynthTransferRing high;
  SynthStreamBlock blocks[kSynthStreamBlocks];
  u8 freeBlocks = kSynthNoStreamBlock;
  u8 usedBlocks = kSynthNoStreamBlock;
  // A 32-byte buffer per low-ring slot for a sample's last partial block
  // when the image ends before the next multiple of 32.
  u8* tails = nullptr;
};
extern SynthARAMState gSynthARAM;

void SynthARAMStart(u32 size);
u32 SynthARAMBase();

// Posts one main-memory to audio-RAM copy (source: a main-memory address)
// into the ring of that priority (0 low, 1 high).
void SynthPostTransfer(u32 source, u32 destination, u32 length, u32 priority, SynthTransferCallback callback,
                       u32 userData);
void SynthTransferDone(ARQRequest* request);

// Copies a sample of that format-and-length word from `source`, where
// `available` bytes may be read, to the sample top; returns its audio-RAM
// address, or 0 when it does not fit below the stream top (one debug line),
// when its bytes run past `available` or lie outside main memory. A partial
// last block past `available` is copied through a slot's tail buffer.
u32 SynthUploadSample(u32 formatAndLength, const u8* source, u32 available);
void SynthReleaseSample(u32 formatAndLength, u32 address);
void SynthWaitSampleTransfers();

u8 SynthAllocStreamBlock(u32 size);
// Gives back the block taken last (the lowest one): the stream top moves up
// again. Any other block stays taken; false then.
bool SynthFreeLastStreamBlock(u8 index);
u32 SynthStreamBlockAddress(u8 index, u32* size = nullptr);
// Copies [offset, offset + length) of a stream's ring buffer to the same
// offset of its block, widened to whole 32-byte blocks; false (nothing
// posted) for an unknown block or a stretch past the block's end.
bool SynthUploadStreamData(const u8* buffer, u32 offset, u32 length, u8 block, SynthTransferCallback callback,
                           u32 userData);
