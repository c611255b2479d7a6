/*
 * Shares out audio RAM from both ends of one range and queues the copies that fill it.
 * SynthARAMStart has to run first, since it sets the bounds, empties both rings and chains the
 * free stream blocks. Samples then move sampleTop up and post to the low ring, while stream blocks
 * move streamTop down and their data goes to the high ring; each side checks the other's top
 * before taking space. Post takes a ring slot for every copy, and SynthTransferDone gives it back.
 */
#include "soundlib/SynthARAM.h"

#include <cstring>

#include "platform/audio/ar.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthInit.h"

SynthARAMState gSynthARAM;

namespace {

// SynthTransferDone picks the ring by the same test, so a completion is counted against the ring
// that posted the request.
SynthTransferRing& Ring(u32 priority) { return priority == ARQ_PRIORITY_HIGH ? gSynthARAM.high : gSynthARAM.low; }

// Fills the next free slot and posts it; `tail`, when given, is copied into
// the slot's tail buffer first and becomes the source.
void Post(u32 source, u32 destination, u32 length, u32 priority, SynthTransferCallback callback, u32 userData,
          const u8* tail, u32 tailBytes) {
  SynthTransferRing& ring = Ring(priority);
  for (;;) {
    // The test for a free slot, the post and both counter updates run with interrupts masked, so a
    // completion cannot lower pending before the post has been counted.
    const BOOL level = OSDisableInterrupts();
    if (ring.pending < kSynthTransferSlots) {
      const u8 index = ring.next;
      SynthTransferSlot& slot = ring.slots[index];
      if (tail != nullptr) {
        // The buffer is chosen by slot number alone, so only low-ring posts may carry a tail; a
        // high-ring one would share the buffer of the low slot with the same number. The zero fill
        // pads what follows tailBytes, which must not exceed 32.
        u8* buffer = gSynthARAM.tails + 32 * index;
        std::memset(buffer, 0, 32);
        std::memcpy(buffer, tail, tailBytes);
        DCFlushRange(buffer, 32);
        source = HostMemAddress(buffer);
      }
      slot.callback = callback;
      slot.userData = userData;
      ARQPostRequest(&slot.request, kSynthTransferOwner, ARQ_TYPE_MRAM_TO_ARAM, priority, source, destination, length,
                     SynthTransferDone);
      ring.pending = static_cast<u8>(ring.pending + 1);
      ring.next = static_cast<u8>((index + 1) % kSynthTransferSlots);
      OSRestoreInterrupts(level);
      return;
    }
    OSRestoreInterrupts(level);
    if (!level) {
      OSPanic(__FILE__, __LINE__, "Synth: the %s-priority transfer ring is full with interrupts masked",
              priority == ARQ_PRIORITY_HIGH ? "high" : "low");
    }
    HostWaitStep();
  }
}

void WaitLowRing() {
  while (gSynthARAM.low.pending != 0) HostWaitStep();
}

}  // namespace

// Forgets all samples, blocks and ring counts, so no transfer may be outstanding when it runs.
void SynthARAMStart(u32 size) {
  SynthARAMState& a = gSynthARAM;
  a.base = ARGetBaseAddress();
  for (SynthTransferRing* ring : {&a.low, &a.high}) {
    ring->next = 0;
    ring->pending = 0;
  }
  u8* zeros = static_cast<u8*>(SynthAlloc(kSynthZeroBlockBytes));
  if (zeros != nullptr && HostMemAddress(zeros) != 0) {
    std::memset(zeros, 0, kSynthZeroBlockBytes);
    DCFlushRange(zeros, kSynthZeroBlockBytes);
    SynthPostTransfer(HostMemAddress(zeros), a.base, kSynthZeroBlockBytes, ARQ_PRIORITY_LOW, nullptr, 0);
    // The block is freed just below, so the queue must have finished reading it.
    WaitLowRing();
  } else {
    OSReport("Synth: no main memory for the audio-RAM zero block\n");
  }
  if (zeros != nullptr) SynthFree(zeros);
  if (a.tails == nullptr) {
    a.tails = static_cast<u8*>(SynthAlloc(32 * kSynthTransferSlots));
    // A buffer without a main-memory address cannot be a copy source. With tails left null,
    // SynthUploadSample refuses the samples that need one.
    if (a.tails != nullptr && HostMemAddress(a.tails) == 0) {
      SynthFree(a.tails);
      a.tails = nullptr;
    }
  }
  // Summed in 64 bits so that a huge size is cut to the audio-RAM size instead of wrapping round.
  const u64 end = u64{a.base} + size;
  a.end = end > ARGetSize() ? ARGetSize() : static_cast<u32>(end);
  a.sampleTop = a.base + kSynthZeroBlockBytes;
  for (u32 i = 0; i < kSynthStreamBlocks; ++i) {
    a.blocks[i] = SynthStreamBlock{};
    // Chains the free list 0, 1, up to 63, which ends in 255.
    a.blocks[i].next = i + 1 < kSynthStreamBlocks ? static_cast<u8>(i + 1) : kSynthNoStreamBlock;
  }
  a.freeBlocks = 0;
  a.usedBlocks = kSynthNoStreamBlock;
  a.streamTop = a.end;
}

u32 SynthARAMBase() { return gSynthARAM.base; }

void SynthPostTransfer(u32 source, u32 destination, u32 length, u32 priority, SynthTransferCallback callback,
                       u32 userData) {
  Post(source, destination, length, priority, callback, userData, nullptr, 0);
}

void SynthTransferDone(ARQRequest* request) {
  SynthTransferRing& ring = Ring(request->priority);
  for (SynthTransferSlot& slot : ring.slots) {
    // The callback runs before pending drops, so its own slot still counts as taken while it runs.
    if (&slot.request == request && slot.callback != nullptr) slot.callback(slot.userData);
  }
  if (ring.pending > 0) ring.pending = static_cast<u8>(ring.pending - 1);
}

u32 SynthUploadSample(u32 formatAndLength, const u8* source, u32 available) {
  SynthARAMState& a = gSynthARAM;
  const u32 raw = SynthSampleBytes(SynthSampleFormat(formatAndLength), SynthSampleLength(formatAndLength));
  const u32 count = SynthRoundUp32(raw);
  if (u64{a.sampleTop} + count > a.streamTop) {
    OSReport("Synth: a sample of %u bytes does not fit below the stream blocks; left out\n", count);
    return 0;
  }
  // With raw 70 and available 80, count is 96 and whole is 64: 64 bytes go straight from the
  // source and the last 6 through a tail buffer to address + 64. With available at 96 or more, all
  // 96 are copied directly.
  const u32 whole = raw & ~31u;
  const bool tail = count > available;  // the image ends inside the last block
  if (raw > available || (tail && a.tails == nullptr)) return 0;
  if (raw > 0 && HostMemAddress(source) == 0) {
    OSReport("Synth: sample data outside main memory; left out\n");
    return 0;
  }
  const u32 address = a.sampleTop;
  // The copy reads main memory, not the cache, so the data is written back before the post. The
  // source must stay intact until SynthWaitSampleTransfers returns.
  DCFlushRange(const_cast<u8*>(source), tail ? raw : count);
  const u32 direct = tail ? whole : count;
  if (direct > 0) SynthPostTransfer(HostMemAddress(source), address, direct, ARQ_PRIORITY_LOW, nullptr, 0);
  if (tail) Post(0, address + whole, 32, ARQ_PRIORITY_LOW, nullptr, 0, source + whole, raw - whole);
  a.sampleTop += count;
  return address;
}

// Lowers the top by the sample's rounded size and ignores the address, so samples must be released
// in the reverse order of their upload.
void SynthReleaseSample(u32 formatAndLength, u32) {
  const u32 count =
      SynthRoundUp32(SynthSampleBytes(SynthSampleFormat(formatAndLength), SynthSampleLength(formatAndLength)));
  gSynthARAM.sampleTop -= count;
}

void SynthWaitSampleTransfers() { WaitLowRing(); }

u8 SynthAllocStreamBlock(u32 size) {
  SynthARAMState& a = gSynthARAM;
  // A size of 100 takes 128 bytes. In 32 bits a size of 0xFFFFFFF0 would round to 0 and seem to
  // fit.
  const u64 count = (u64{size} + 31) & ~u64{31};
  // The order of the tops is tested before the subtraction, which is unsigned and would otherwise
  // turn a negative gap into a huge one.
  if (a.freeBlocks == kSynthNoStreamBlock || a.streamTop < a.sampleTop || a.streamTop - a.sampleTop < count) {
    return kSynthNoStreamBlock;
  }
  const u8 index = a.freeBlocks;
  SynthStreamBlock& block = a.blocks[index];
  a.freeBlocks = block.next;
  a.streamTop -= static_cast<u32>(count);
  block.address = a.streamTop;
  block.size = block.capacity = static_cast<u32>(count);
  block.next = a.usedBlocks;
  a.usedBlocks = index;
  return index;
}

bool SynthFreeLastStreamBlock(u8 index) {
  SynthARAMState& a = gSynthARAM;
  if (index >= kSynthStreamBlocks || a.usedBlocks != index || a.blocks[index].address != a.streamTop) return false;
  SynthStreamBlock& block = a.blocks[index];
  a.usedBlocks = block.next;
  a.streamTop += block.capacity;
  // Clearing the address makes SynthUploadStreamData refuse this index until it is allocated
  // again.
  block = SynthStreamBlock{};
  block.next = a.freeBlocks;
  a.freeBlocks = index;
  return true;
}

u32 SynthStreamBlockAddress(u8 index, u32* size) {
  if (index >= kSynthStreamBlocks) return 0;
  if (size != nullptr) *size = gSynthARAM.blocks[index].size;
  return gSynthARAM.blocks[index].address;
}

bool SynthUploadStreamData(const u8* buffer, u32 offset, u32 length, u8 block, SynthTransferCallback callback,
                           u32 userData) {
  u32 blockSize = 0;
  const u32 address = SynthStreamBlockAddress(block, &blockSize);
  if (address == 0) return false;
  const u32 first = offset & ~31u;
  // Offset 40 and length 50 give first 32 and count 64, which covers bytes 32 to 95. The buffer
  // must therefore be readable out to the 32-byte edges. Length 0 at an aligned offset gives count
  // 0 and is refused.
  const u64 count = (u64{length} + (offset % 32) + 31) & ~u64{31};
  if (count == 0 || first + count > blockSize || HostMemAddress(buffer + first) == 0) return false;
  DCStoreRange(const_cast<u8*>(buffer) + first, static_cast<u32>(count));
  SynthPostTransfer(HostMemAddress(buffer + first), address + first, static_cast<u32>(count), ARQ_PRIORITY_HIGH,
                    callback, userData);
  return true;
}
