/*
 * Turns the active studios and their voices into one frame's command list for the DSP and keeps a
 * running estimate of its cycles. SynthBuildCommandList first unlinks stopped records, then writes
 * each studio's commands through Builder, preparing and charging the voices one by one. Voice
 * blocks are chained through a field in the blocks themselves, so the list names just the first of
 * each chain. Once the estimate passes the limit, the remaining voices of that studio and of the
 * later ones are dropped, while the studio commands are still written. The list's address is
 * published last, when its chunks are complete.
 */
#include "soundlib/SynthCommandList.h"

#include <algorithm>
#include <utility>

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthDSP.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthFrame.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthVoice.h"
#include "soundlib/SynthVoiceBlock.h"

u32 gSynthListBudget = 0;

namespace {

constexpr u32 kStudioCost = 11362;
constexpr u32 kInputCost = 10573;
constexpr u32 kStartCost = 10430;
constexpr u32 kVoiceCost = 1278;
constexpr u32 kEntryCost = 4;
constexpr u32 kMixCost[32] = {1470, 2940, 2940, 4410, 2230,  4460, 4460, 6690, 2470, 4940, 4940,
                              7410, 3735, 7470, 7470, 11205, 2940, 3386, 2940, 3386, 2940, 3386,
                              2940, 3386, 4940, 5687, 4940,  5687, 4940, 5687, 4940, 5687};
// By resampler type, then by ratio below 1.0, below 2.0 and above.
constexpr u32 kResampleCost[3][3] = {{2990, 3300, 3700}, {2990, 3300, 3700}, {1115, 1115, 1115}};

// Bytes per command, code word included: 6 is a code and one address, 10 a code and two. Begin
// relies on these to keep a command inside one chunk, so they must match the words written after
// it.
u32 CommandSize(u16 code) {
  switch (code) {
    case 1:
      return 12;
    case 3:
    case 15:
      return 2;
    case 4:
    case 5:
    case 16:
    case 14:
      return 10;
    case 13:
      return 8;
    default:
      return 6;
  }
}

// Writes the list chunk by chunk. A jump must hold the length of the chunk it leads to, which is
// known only when that chunk closes, so the chunk before is kept back and stored from the cache
// once its jump has been patched.
struct Builder {
  u8* write = nullptr;
  u8* chunkStart = nullptr;
  u8* chunkEnd = nullptr;
  u8* previousChunk = nullptr;
  u32 previousLength = 0;
  u8* previousJump = nullptr;
  u16 firstLength = 0;

  void Word(u16 value) {
    SynthWrite16(write, value);
    write += 2;
  }
  void Address(u32 address) {
    Word(static_cast<u16>(address >> 16));
    Word(static_cast<u16>(address));
  }
  // The closing chunk's length goes into the jump that leads to it.
  void SetLength(u32 length) {
    // Offset 6 skips the jump's code word and its 4-byte address. The first chunk has no jump
    // leading to it, so its length goes to firstLength and is published with the list's address.
    if (previousChunk != nullptr) {
      SynthWrite16(previousJump + 6, static_cast<u16>(length));
      DCStoreRangeNoSync(previousChunk, previousLength);
    } else {
      firstLength = static_cast<u16>(length);
    }
  }
  void Begin(u16 code) {
    // Keeps 8 bytes free for a jump, so commands fill at most 376 of a chunk's 384 bytes. A
    // 12-byte input command at offset 364 still fits; at offset 366 it starts the next chunk.
    if (write + CommandSize(code) > chunkEnd - 8) {
      u8* jump = write;
      Word(kSynthCmdJump);
      Address(HostMemAddress(chunkEnd));
      Word(0);
      // Lengths are rounded up to 4 bytes, so 378 bytes used are given as 380.
      const u32 length = (static_cast<u32>(write - chunkStart) + 3) & ~3u;
      SetLength(length);
      previousChunk = chunkStart;
      previousLength = length;
      previousJump = jump;
      chunkStart = chunkEnd;
      chunkEnd += kSynthChunkBytes;
      write = chunkStart;
    }
    Word(code);
  }
  void Finish() {
    const u32 length = (static_cast<u32>(write - chunkStart) + 3) & ~3u;
    SetLength(length);
    DCStoreRangeNoSync(chunkStart, length);
  }
};

u32 Address(const void* pointer) { return HostMemAddress(pointer); }

// A record cut from the list: a playing one leaves its last output behind.
void Drop(u8 studio, SynthDSPVoice* r, bool residue) {
  if (residue) {
    SynthAddClickResidue(studio, r);
    DCStoreRange(r->block, kSynthVoiceBlockBytes);
  }
  SynthUnlinkStudioVoice(r);
  SynthNotifyDSPVoice(r, 1);
}

// Every record of a studio dropped (playing ones leave their last output).
void DropAll(u8 studio, SynthDSPVoice** records, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    SynthDSPVoice* r = records[i];
    if (r->state == kSynthDSPFree) continue;
    Drop(studio, r, r->state == kSynthDSPPlaying);
  }
}

}  // namespace

// For mix flags 0, resampler type 0, pitch 0x10000 (ratio 1.0, the middle band) and 2 entries, the
// cost is 1470 + 1278 + 3300 + 8 = 6056. Types of 3 and above are charged as type 0.
u32 SynthVoiceCost(const u8* block, u32 entries) {
  const u32 mix = SynthBlockWord(block, kSynthBlockMixFlags) & 31;
  const u32 type = SynthBlockWord(block, kSynthBlockModeA);
  const u32 pitch = SynthBlockWord32(block, kSynthBlockPitch);
  const u32 band = pitch < 0x10000 ? 0 : pitch < 0x20000 ? 1 : 2;
  return kMixCost[mix] + kVoiceCost + kResampleCost[type < 3 ? type : 0][band] + kEntryCost * entries;
}

void SynthBuildCommandList(u32 outputBlock, u32 microseconds) {
  SynthMixerState& m = gSynthMixer;
  // Stays 0 until the list is finished, and also when there is no list memory.
  gSynthDSP.commandListAddress = 0;
  if (m.commandList == nullptr) return;
  Builder b;
  b.write = b.chunkStart = m.commandList;
  b.chunkEnd = m.commandList + kSynthChunkBytes;
  const u32 bus = OSGetBusClock();
  u64 budget = kStartCost;
  // The first 200 microseconds are free; later ones are charged at half the bus clock. At 162 MHz
  // that is 81 cycles each, so 300 microseconds start the budget at 10430 + 8100 = 18530. The
  // limit is 5 ms at the same rate, 405000 cycles.
  if (microseconds >= 200) budget += u64{microseconds - 200} * (bus / 2000000);
  const u64 limit = bus / 400;
  bool overBudget = false;

  for (u8 index = 0; index < kSynthStudios; ++index) {
    SynthStudioRecord& s = m.studios[index];
    if (s.active == 0) continue;
    // a: stopped records leave the list with their last output.
    for (SynthDSPVoice* r = s.voices; r != nullptr;) {
      // Read before the record can be unlinked below.
      SynthDSPVoice* next = r->next;
      if (r->stopping != 0 || (r->changes[0] & kSynthDSPStop) != 0) {
        if (r->block != nullptr) {
          SynthAddClickResidue(index, r);
          DCStoreRange(r->block, kSynthVoiceBlockBytes);
        }
        if (r->result != 0xFFFFFFFFu && r->sample.format == 5) SynthNotifyDSPVoice(r, 3);
        // A record still in the started state stays linked, and so reaches the preparation below,
        // unless stopAtStart is set.
        if (r->state != kSynthDSPStarted || r->stopAtStart != 0) {
          SynthUnlinkStudioVoice(r);
          r->stopAtStart = 0;
        }
      }
      r = next;
    }
    // b, c: the studio and its inputs.
    b.Begin(kSynthCmdStudio);
    b.Address(Address(s.block));
    budget += kStudioCost;
    for (u32 i = 0; i < s.inputCount && i < kSynthStudioInputs; ++i) {
      const SynthStudioInput& input = s.inputs[i];
      const SynthStudioRecord& source = m.studios[input.source % kSynthStudios];
      b.Begin(kSynthCmdInput);
      // This is the buffer the source studio does not write in this list, since its closing
      // command names the one at SynthFrameParity. The order of the studios therefore does not
      // affect what an input reads.
      b.Address(Address(source.mainBuffers[SynthFrameParity ^ 1]));
      for (u16 gain : input.gains) b.Word(gain);
      budget += kInputCost;
    }
    // d: the voices, highest priority first.
    SynthDSPVoice* records[kSynthMaxVoices];
    u32 count = 0;
    for (SynthDSPVoice* r = s.voices; r != nullptr && count < kSynthMaxVoices; r = r->next) records[count++] = r;
    // The sort is ascending, hence the reversal after it.
    if (count > 1) SynthSortByPriority(records, 0, static_cast<s32>(count) - 1);
    std::reverse(records, records + count);
    u8* previous = nullptr;
    if (overBudget) {
      DropAll(index, records, count);
      count = 0;
    }
    for (u32 i = 0; i < count; ++i) {
      SynthDSPVoice* r = records[i];
      if (r->state == kSynthDSPFree) continue;
      // Taken before the preparation, so that the budget branch judges the record by the state it
      // came in with.
      const bool fresh = r->state == kSynthDSPStarted;
      u32 entries = 0;
      const SynthPrepareResult result = SynthPrepareDSPVoice(index, r, &entries);
      if (result == kSynthPrepareEnded) continue;
      budget += SynthVoiceCost(r->block, entries);
      // The voice that crosses the limit is itself dropped, though its cost stays in the total. It
      // leaves residue only if it was playing before this frame and did not end within it. A
      // record that the preparation has already freed is not dropped a second time.
      if (budget > limit) {
        overBudget = true;
        if (r->state != kSynthDSPFree) {
          Drop(index, r, !fresh && result != kSynthPrepareEndedInFrame);
        } else if (!fresh && result != kSynthPrepareEndedInFrame) {
          SynthAddClickResidue(index, r);
        }
        DropAll(index, records + i + 1, count - i - 1);
        break;
      }
      // Three voices make one command with the first block's address and two links. A block is
      // stored from the cache only once its link is written; the last one gets its zero link and
      // its store after the loop.
      if (previous == nullptr) {
        b.Begin(kSynthCmdVoices);
        b.Address(Address(r->block));
      } else {
        SynthSetBlockWord32(previous, kSynthBlockNext, Address(r->block));
        DCStoreRange(previous, kSynthVoiceBlockBytes);
      }
      previous = r->block;
    }
    // e-h: the end of the chain, the aux buses and the main buffer.
    if (previous != nullptr) {
      b.Begin(kSynthCmdVoicesEnd);
      SynthSetBlockWord32(previous, kSynthBlockNext, 0);
      DCStoreRange(previous, kSynthVoiceBlockBytes);
    }
    if (s.auxACallback != nullptr) {
      b.Begin(kSynthCmdAuxA);
      // With SynthFrameOf3 at 2 the command names buffers 2 and 0, and buffer 1 stays out of this
      // list.
      b.Address(Address(s.auxABuffers[SynthFrameOf3]));
      b.Address(Address(s.auxABuffers[(SynthFrameOf3 + 1) % 3]));
    }
    // A surround input takes the aux B buffers for itself, so aux B's callback is passed over
    // while it is set.
    if (s.surroundInput != 0) {
      b.Begin(kSynthCmdRear);
      b.Address(Address(s.auxBBuffers[SynthFrameParity]));
      b.Address(Address(s.auxBBuffers[SynthFrameParity ^ 1]));
    } else if (s.auxBCallback != nullptr) {
      b.Begin(kSynthCmdAuxB);
      b.Address(Address(s.auxBBuffers[SynthFrameOf3]));
      b.Address(Address(s.auxBBuffers[(SynthFrameOf3 + 1) % 3]));
    }
    b.Begin(kSynthCmdStudioEnd);
    b.Address(Address(s.mainBuffers[SynthFrameParity]));
    SynthRefreshStudioBlock(index);
  }
  b.Begin(kSynthCmdFinalBegin);
  b.Address(Address(m.finalMix));
  for (const SynthStudioRecord& s : m.studios) {
    if (s.active == 0 || s.mixedIntoOutput == 0) continue;
    b.Begin(kSynthCmdFinalAdd);
    b.Address(Address(s.mainBuffers[SynthFrameParity]));
  }
  b.Begin(kSynthCmdOutput);
  b.Address(Address(m.finalMix));
  b.Address(outputBlock);
  b.Begin(kSynthCmdEnd);
  b.Finish();
  gSynthListBudget = static_cast<u32>(budget);
  gSynthDSP.commandListAddress = Address(m.commandList);
  gSynthDSP.commandListFirstBytes = b.firstLength;
}

// The owner's low byte selects the voice, and for a sample end the whole owner must also equal the
// voice's id, so an event for an earlier user of the slot does not reach the present one. Only
// reason 2 returns a result, 0xFFFFFFFF when no hook is set.
u32 SynthDSPVoiceEvent(u32 reason, u32 owner, SynthDSPVoice* record) {
  const u8 index = static_cast<u8>(owner & 0xFF) % kSynthMaxVoices;
  SynthVoice* voice = &gSynthVoices[index];
  switch (reason) {
    case 0:
      if (voice->reserved != 0) return 0;
      if (gSynthHooks.closeHostStream != nullptr) gSynthHooks.closeHostStream(record);
      if (voice->id == owner) SynthMacroSampleEnd(voice);
      return 0;
    case 1:
      SynthKillVoice(index);
      return 0;
    case 2:
      return gSynthHooks.openHostStream != nullptr ? gSynthHooks.openHostStream(record) : 0xFFFFFFFFu;
    case 3:
      if (gSynthHooks.closeHostStream != nullptr) gSynthHooks.closeHostStream(record);
      return 0;
    default:
      return 0;
  }
}

// Sorts in place, lowest priority first; equal priorities may change order. The bounds are
// inclusive and signed because low - 1 can be -1, which ends that call at once.
void SynthSortByPriority(SynthDSPVoice** a, s32 first, s32 last) {
  while (first < last) {
    std::swap(a[first], a[(first + last) / 2]);
    const u32 pivot = a[first]->priority;
    s32 low = first;
    for (s32 i = first + 1; i <= last; ++i) {
      // Entries up to low are below the pivot, so swapping the pivot into low puts it in its final
      // place.
      if (a[i]->priority < pivot) std::swap(a[++low], a[i]);
    }
    std::swap(a[first], a[low]);
    // The smaller part recursively, the larger in the loop: bounded depth.
    if (low - first < last - low) {
      SynthSortByPriority(a, first, low - 1);
      first = low + 1;
    } else {
      SynthSortByPriority(a, low + 1, last);
      last = low - 1;
    }
  }
}
