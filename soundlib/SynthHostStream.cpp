/*
 * Keeps the audio-RAM rings of streamed voices filled through a host callback. Opening ties a free
 * slot to a voice, and the service pass then compares each busy voice's play position with the
 * slot's write position and offers the host the gap. Voices and slots point at each other through
 * voiceSlot and the slot's voice field, and both must agree. A slot in an end state also counts
 * down its remaining samples and releases itself when they run out.
 */
#include "soundlib/SynthHostStream.h"

#include "soundlib/SynthARAM.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthVoice.h"

SynthHostStreamTable gSynthHostStreams;

namespace {

SynthHostStreamTable& T() { return gSynthHostStreams; }

void FreeSlot(u8 slot) {
  SynthHostStreamSlot& s = T().slots[slot];
  // The voice may already point at another slot, so its entry is cleared only while it still names
  // this one.
  if (s.voice < kSynthMaxVoices && T().voiceSlot[s.voice] == slot) T().voiceSlot[s.voice] = kSynthNoHostSlot;
  s.state = kSynthHostFree;
}

bool IdInUse(u16 id) {
  for (u32 i = 0; i < T().count && i < kSynthHostStreamSlots; ++i) {
    if (T().slots[i].state != kSynthHostFree && T().slots[i].request.slotId == id) return true;
  }
  return false;
}

// Samples the voice played since the last look, across the ring's end.
u32 Played(const SynthHostStreamSlot& s, u32 p) {
  // With a ring of 1400 samples, lastPlay 1386 and p 28, the voice has played 14 + 28 = 42
  // samples.
  return p >= s.lastPlay ? p - s.lastPlay : T().ringLength - s.lastPlay + p;
}

}  // namespace

void SynthHostStreamStartUp() {
  T().count = 0;
  T().ringLength = 0;
  T().callback = nullptr;
  T().idCounter = 0;
  for (u8& slot : T().voiceSlot) slot = kSynthNoHostSlot;
  for (SynthHostStreamSlot& s : T().slots) s = SynthHostStreamSlot{};
}

u32 SynthOpenHostStream(u8 voice) {
  if (voice >= kSynthMaxVoices) return 0xFFFFFFFFu;
  // A voice holds one slot at a time, so one left from an earlier start is given up first.
  if (T().voiceSlot[voice] != kSynthNoHostSlot) FreeSlot(T().voiceSlot[voice]);
  u8 slot = kSynthNoHostSlot;
  for (u32 i = 0; i < T().count && i < kSynthHostStreamSlots; ++i) {
    if (T().slots[i].state == kSynthHostFree) {
      slot = static_cast<u8>(i);
      break;
    }
  }
  if (slot == kSynthNoHostSlot || T().callback == nullptr || T().ringLength == 0) {
    SynthSetDSPVoiceWords(voice, 0, 0);
    return 0xFFFFFFFFu;
  }
  SynthHostStreamSlot& s = T().slots[slot];
  s = SynthHostStreamSlot{};
  SynthSetDSPVoiceWords(voice, SynthStreamBlockAddress(slot), T().ringLength);
  s.request.sampleId = SynthGetDSPVoiceSample(voice);
  // The 16-bit counter wraps, so ids still held by live slots are skipped; this slot is still
  // marked free and does not count.
  do {
    ++T().idCounter;
  } while (IdInUse(T().idCounter));
  s.request.slotId = T().idCounter;
  s.format = SynthGetDSPVoiceFormat(voice);
  s.voice = voice;
  s.state = kSynthHostStreaming;
  T().voiceSlot[voice] = slot;
  T().callback(0, &s.request);
  // Id 3 on voice 5 gives 0x305. At most 24 bits are used, so a real handle never equals the
  // failure value.
  return u32{s.request.slotId} << 8 | voice;
}

void SynthCloseHostStream(u32 handle) {
  const u8 voice = static_cast<u8>(handle);
  if (handle == 0xFFFFFFFFu || voice >= kSynthMaxVoices) return;
  const u8 slot = T().voiceSlot[voice];
  // The id must match too, so an old handle cannot close the stream that now uses the same voice.
  if (slot == kSynthNoHostSlot || T().slots[slot].request.slotId != static_cast<u16>(handle >> 8)) return;
  if (T().callback != nullptr) T().callback(2, &T().slots[slot].request);
  FreeSlot(slot);
}

void SynthFeedHostStream(u8 slot, u32 p) {
  SynthHostStreamSlot& s = T().slots[slot];
  const u32 length = T().ringLength;
  if (s.format != 5 || s.write == p || length == 0 || T().callback == nullptr) return;
  SynthHostRequest& r = s.request;
  // DSP-ADPCM packs 14 samples into 8 bytes, so write 28 is byte offset 16.
  r.offset = (s.write / 14) * 8;
  r.zero = 0;
  if (s.write < p) {
    r.count = p - s.write;
    r.secondCount = 0;
  } else {
    // The gap crosses the ring's end: with length 1400, write 1120 and p 280, the host is offered
    // 280 samples there and 280 from the start.
    r.count = length - s.write;
    r.secondCount = p;
  }
  u32 n = T().callback(1, &r);
  // The host may write no more than it was offered.
  if (n > r.count + r.secondCount) n = r.count + r.secondCount;
  s.write = static_cast<u32>((u64{s.write} + n) % length);
}

void SynthServiceHostStreams() {
  if (T().callback == nullptr) return;
  for (u8 voice = 0; voice < kSynthMaxVoices; ++voice) {
    const u8 slot = T().voiceSlot[voice];
    if (slot == kSynthNoHostSlot || SynthIsDSPVoiceBusy(voice) == 0) continue;
    SynthHostStreamSlot& s = T().slots[slot];
    u32 p = SynthGetDSPVoicePosition(voice);
    // Rounded down to a whole ADPCM frame, so position 100 becomes 98 and the host is never
    // offered a frame still being played.
    if (s.format == 5) p -= p % 14;
    if (s.state == kSynthHostStreaming) {
      SynthFeedHostStream(slot, p);
      continue;
    }
    const u32 handle = u32{s.request.slotId} << 8 | voice;
    // A voice whose result no longer matches this handle is left alone; only the slot is released.
    if (SynthGetDSPVoiceResult(voice) != handle) {
      FreeSlot(slot);
      continue;
    }
    SynthFeedHostStream(slot, p);
    const u32 played = Played(s, p);
    s.remaining = played >= s.remaining ? 0 : s.remaining - played;
    s.lastPlay = p;
    // The samples the voice will consume in one 160-sample output block, rounded up: a lastPitch
    // of 32768 gives 80. The voice is ended while less than that remains, before it can play past
    // the end.
    const u32 next = (gSynthDSPVoices[voice].lastPitch / 16 * 160 + 4095) / 4096;
    if (s.remaining >= next || SynthIsDSPVoiceStarted(voice) != 0) continue;
    if (s.state == kSynthHostEndStop) {
      SynthStopDSPVoice(voice);
      SynthMacroSampleEnd(&gSynthVoices[voice]);
    } else {
      SynthKillVoice(voice);
    }
    FreeSlot(slot);
  }
}
