/*
 * Turns a DSP voice record into the parameter block and the per-sub-frame update list for one
 * frame, and keeps the studios' voice lists, inputs and click residue. A record linked by
 * SynthLinkStudioVoice reaches SynthPrepareDSPVoice as started and has its block written in full;
 * on later frames only what changed is rewritten. Both paths then step envelope, pitch and
 * position one sub-frame at a time. The record remembers the gains already sent, so the ramps of
 * successive frames join up. A voice that ends is unlinked inside the prepare call, so code
 * walking a studio's list must read the next pointer beforehand.
 */
#include "soundlib/SynthVoiceBlock.h"

#include <cstring>

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthData.h"
#include "soundlib/SynthEnvelope.h"
#include "soundlib/SynthMixer.h"

namespace {

constexpr u32 kGains = 9;
// Gain g = bus x 3 + side (left, right, surround): its block word; its step
// follows it. Stop-mask bit g ends that step.
constexpr u32 kGainWord[kGains] = {9, 11, 23, 13, 15, 25, 17, 19, 21};
// Last-output words in residue order (main L R S, aux A L R S, aux B L R S).
constexpr u32 kLastOutputWord[kGains] = {41, 44, 47, 42, 45, 48, 43, 46, 49};
constexpr s32 kResidueLimit = 8388607;

// Gain is the target the record asks for, Sent is where the ramps issued so far will have arrived;
// the ramp code works on the difference. Index 5 is gains[1][2], the surround side of aux A.
u16 Gain(const SynthDSPVoice* r, u32 g) { return r->gains[g / 3][g % 3]; }
u16& Sent(SynthDSPVoice* r, u32 g) { return r->sentGains[g / 3][g % 3]; }
s16 Step(const u8* block, u32 g) { return static_cast<s16>(SynthBlockWord(block, kGainWord[g] + 1)); }
void SetStep(u8* block, u32 g, s16 step) { SynthSetBlockWord(block, kGainWord[g] + 1, static_cast<u16>(step)); }

// Formats 0, 1, 4 and 5 count addresses in nibbles; format 2 counts 16-bit words and format 3
// bytes.
bool IsAdpcm(u32 format) { return format == 0 || format == 1 || format == 4 || format == 5; }

s16 Info16(const u8* info, u32 at) { return static_cast<s16>(SynthRead16(info + at)); }

// The record's volume envelope made ready to start from its parameters.
void LoadEnvelope(SynthDSPVoice* r) {
  SynthEnvelope& e = r->volumeEnvelope;
  // Assigning a default envelope drops the stage and level of the old one, so SynthEnvelopeStart
  // has to run before the envelope is stepped again.
  e = SynthEnvelope{};
  e.mode = r->envelope.mode;
  e.attack = r->envelope.attack;
  e.decay = r->envelope.decay;
  e.sustain = r->envelope.sustain;
  e.release = r->envelope.release;
  e.linearAttack = r->envelope.fresh;
}

// The handler is told first, while the record is still linked and its state not yet free; the
// unlink then clears both.
SynthPrepareResult VoiceBlockEnd(SynthDSPVoice* r, u32 reason) {
  SynthNotifyDSPVoice(r, reason);
  SynthUnlinkStudioVoice(r);
  return kSynthPrepareEnded;
}

// Entries are four bytes, a block word index and its new value, packed without a sub-frame number.
// Only the counts tie an entry to its sub-frame, so Add must be called in ascending sub-frame
// order. An entry past the limit is dropped and not counted, which keeps counts and list in step.
struct UpdateList {
  u8* list;
  u16 counts[kSynthSubFrames] = {};
  u32 total = 0;
  void Add(u32 subFrame, u16 index, u16 value) {
    if (total >= kSynthMaxUpdateEntries) return;
    SynthWrite16(list + 4 * total, index);
    SynthWrite16(list + 4 * total + 2, value);
    ++total;
    ++counts[subFrame];
  }
};

// Writes the block of a voice that is just starting. The caller has already refused ADPCM samples
// without an info record and, for format 5, let the event handler fill r->words, which the loop
// start below reads.
void SetUpNew(u8 studio, SynthDSPVoice* r) {
  u8* b = r->block;
  const SynthSampleDescription& d = r->sample;
  for (u32 i = 0; i < 5; ++i) SynthSetBlockWord(b, kSynthBlockCleared + i, 0);
  if ((r->flags & kSynthDSPDelayMode) != 0) {
    // The work area still holds sound from its previous use, so it is zeroed and flushed from the
    // cache to memory. Current and target delay start out equal, so there is no slide at the
    // start.
    std::memset(r->workArea, 0, kSynthWorkAreaBytes);
    DCFlushRange(r->workArea, kSynthWorkAreaBytes);
    SynthSetBlockWord(b, kSynthBlockDelayCurrent, r->delay[0]);
    SynthSetBlockWord(b, kSynthBlockDelayCurrent + 1, r->delay[1]);
    SynthSetBlockWord(b, kSynthBlockDelayTarget, r->delay[0]);
    SynthSetBlockWord(b, kSynthBlockDelayTarget + 1, r->delay[1]);
    SynthSetBlockWord(b, kSynthBlockDelayMode, 1);
  } else {
    SynthSetBlockWord(b, kSynthBlockDelayMode, 0);
  }
  const u32 a = d.address;
  const u32 s = d.reserved;
  const u8* info = d.adpcmInfo;
  u32 base = 0;
  u32 current = 0;
  u32 position = 0;
  if (IsAdpcm(d.format)) {
    SynthSetBlockWord(b, kSynthBlockFormat, 0);
    SynthSetBlockWord(b, kSynthBlockSampleGain, 0);
    // As read here, the info record has the first predictor/scale in byte 2, the loop context in
    // bytes 3 to 7, sixteen coefficients from byte 8 and, for format 1, 6-byte frame contexts from
    // byte 40.
    for (u32 i = 0; i < 16; ++i) SynthSetBlockWord(b, kSynthBlockCoefficients + i, SynthRead16(info + 8 + 2 * i));
    u32 frame = 0;
    u16 predScale = info[2];
    s16 history1 = 0;
    s16 history2 = 0;
    if (d.format == 1) {
      // Format 1 can start inside the sample, but only on a frame boundary where a decoder context
      // is stored, so the start sample is rounded up to a whole frame of 14. With s = 30, frame is
      // 3, the context is read at byte 58, the position becomes 42 and the current address 2a +
      // 50.
      frame = static_cast<u32>((u64{s} + 13) / 14);
      const u64 at = 40 + u64{frame} * 6;
      if (at + 6 <= d.adpcmInfoBytes) {
        history2 = Info16(info, static_cast<u32>(at));
        history1 = Info16(info, static_cast<u32>(at + 2));
        predScale = info[at + 4];
      } else {
        // The context lies outside the directory image: from the start.
        frame = 0;
      }
    }
    SynthSetBlockWord(b, kSynthBlockPredScale, predScale);
    SynthSetBlockWord(b, kSynthBlockHistory1, static_cast<u16>(history1));
    SynthSetBlockWord(b, kSynthBlockHistory2, static_cast<u16>(history2));
    // Formats 4 and 5 take no loop context from the info record; UpdatePlaying refreshes their
    // loop predictor from the record on each later frame.
    if (d.format == 0 || d.format == 1) {
      SynthSetBlockWord(b, kSynthBlockLoopPredScale, info[3]);
      SynthSetBlockWord(b, kSynthBlockLoopHistory2, SynthRead16(info + 4));
      SynthSetBlockWord(b, kSynthBlockLoopHistory1, SynthRead16(info + 6));
    }
    base = 2 * a;
    current = 2 * a + 16 * frame + 2;
    position = 14 * frame;
  } else {
    const bool pcm16 = d.format == 2;
    SynthSetBlockWord(b, kSynthBlockFormat, pcm16 ? 10 : 25);
    SynthSetBlockWord(b, kSynthBlockSampleGain, pcm16 ? 2048 : 256);
    for (u32 i = 0; i < 16; ++i) SynthSetBlockWord(b, kSynthBlockCoefficients + i, 0);
    // The sample address is in bytes, so 16-bit samples halve it to get a word address; from there
    // one sample is one address step.
    base = pcm16 ? a / 2 : a;
    current = base + s;
    position = s;
  }
  SynthSetBlockWord(b, kSynthBlockStream, d.format == 4 || d.format == 5 ? 1 : 0);
  r->samplePosition = position;
  r->positionFraction = 0;
  SynthSetBlockWord32(b, kSynthBlockCurrent, current);
  r->position = current;

  const u32 length = d.loopLength;
  const u32 start = d.loopStart;
  if (length > 0) {
    SynthSetBlockWord(b, kSynthBlockLoopOn, 1);
    SynthSetBlockWord(b, kSynthBlockLoopReached, 0);
    // A format 5 voice plays its first buffer to the end and then loops into the buffer at
    // words[0], whose first sample sits at nibble 2a + 2. The end address still belongs to the
    // first buffer and is switched in UpdatePlaying once the loop has been taken.
    if (d.format == 5) {
      SynthSetBlockWord32(b, kSynthBlockLoopStart, 2 * r->words[0] + 2);
      SynthSetBlockWord32(b, kSynthBlockEnd, SynthAdpcmNibble(a, start + length - 1));
      r->loopEndPatched = 0;
    } else if (IsAdpcm(d.format)) {
      SynthSetBlockWord32(b, kSynthBlockLoopStart, SynthAdpcmNibble(a, start));
      SynthSetBlockWord32(b, kSynthBlockEnd, SynthAdpcmNibble(a, start + length - 1));
    } else {
      SynthSetBlockWord32(b, kSynthBlockLoopStart, base + start);
      SynthSetBlockWord32(b, kSynthBlockEnd, base + start + length - 1);
    }
  } else {
    // After its end the voice plays the zero block.
    const u32 zero = gSynthMixer.zeroBlock;
    SynthSetBlockWord(b, kSynthBlockLoopOn, 0);
    // The zero block's byte address is converted to the unit of the format: nibbles past the frame
    // header, 16-bit words or bytes.
    SynthSetBlockWord32(b, kSynthBlockLoopStart, IsAdpcm(d.format) ? zero * 2 + 2 : d.format == 2 ? zero / 2 : zero);
    SynthSetBlockWord32(b, kSynthBlockEnd, IsAdpcm(d.format) ? SynthAdpcmNibble(a, d.length) : base + d.length);
  }
  SynthSetBlockWord(b, kSynthBlockModeA, r->modeA);
  SynthSetBlockWord(b, kSynthBlockModeB, r->modeB);
  // A voice starting in a later sub-frame is left off here; SynthPrepareDSPVoice puts the
  // switch-on into the update list at that sub-frame.
  SynthSetBlockWord(b, kSynthBlockVoiceOn, r->startSubFrame == 0 ? 1 : 0);
  // A new voice starts at its target gains without a ramp, and Sent is set to match so that the
  // next frame sees no difference to make up.
  for (u32 g = 0; g < kGains; ++g) {
    SynthSetBlockWord(b, kGainWord[g], Gain(r, g));
    SetStep(b, g, 0);
    Sent(r, g) = Gain(r, g);
  }
  const auto any = [r](u32 g0, u32 g1, u32 g2) { return (Gain(r, g0) | Gain(r, g1) | Gain(r, g2)) != 0; };
  u16 mix = any(3, 4, 5) ? kSynthMixAuxA : 0;
  // In a studio with surround input, left and right of aux B and the surround side of aux A share
  // the rear flag, and gains 2 and 8 set no flag.
  if (gSynthMixer.studios[studio].surroundInput == 0) {
    if (any(6, 7, 8)) mix |= kSynthMixAuxB;
    if (any(2, 5, 8)) mix |= kSynthMixSurround;
  } else if (any(6, 7, 5)) {
    mix |= kSynthMixRear;
  }
  SynthSetBlockWord(b, kSynthBlockMixFlags, mix);
  r->state = kSynthDSPPlaying;
  r->firstSubFrame = r->startSubFrame < kSynthSubFrames ? r->startSubFrame : 0;
}

// One bus's gains of a playing record; true when its ramp bit is to be set.
struct BusResult {
  bool used;
  bool ramping;
};

// Ramps gains first..first+count-1 (set: straight to target over the frame).
bool RampSet(SynthDSPVoice* r, const u32* gains, u32 count) {
  bool moving = false;
  for (u32 i = 0; i < count; ++i) {
    s16 step = 0;
    SynthRampGainSet(&step, &Sent(r, gains[i]), Gain(r, gains[i]));
    SetStep(r->block, gains[i], step);
    moving = moving || step != 0;
  }
  return moving;
}

// Works off the small remainder that RampSet's whole steps leave. The gain word is read back from
// the block and rewritten because SynthRampGainFine may snap it to zero.
bool RampFine(SynthDSPVoice* r, const u32* gains, u32 count, u16 stopMasks[5]) {
  bool started = false;
  for (u32 i = 0; i < count; ++i) {
    const u32 g = gains[i];
    u16 gain = SynthBlockWord(r->block, kGainWord[g]);
    s16 step = 0;
    if (SynthRampGainFine(&gain, &step, &Sent(r, g), Gain(r, g), stopMasks, static_cast<u16>(1u << g)) != 0) {
      started = true;
    }
    SynthSetBlockWord(r->block, kGainWord[g], gain);
    SetStep(r->block, g, step);
  }
  return started;
}

// An aux bus of a playing record (changes flag `flag`, mix bit `bit`).
void AuxBus(SynthDSPVoice* r, u32 flag, u16 bit, const u32* gains, u32 count, u16* mix, bool* ramping,
            u16 stopMasks[5]) {
  bool nonZero = false;
  for (u32 i = 0; i < count; ++i) nonZero = nonZero || Gain(r, gains[i]) != 0;
  // A bus keeps its mix bit until its fade is finished. From 1000 to 0, the changed frame steps by
  // -6 and leaves 40 sent; the next frame's fine ramp takes off 32; the one after snaps the last 8
  // to zero, and only then is the bit cleared.
  if ((r->changes[0] & flag) != 0) {
    if (RampSet(r, gains, count)) {
      *mix |= bit;
      *ramping = true;
    } else if (nonZero) {
      *mix |= bit;
    } else {
      *mix &= static_cast<u16>(~bit);
    }
  } else if ((*mix & bit) != 0) {
    if (RampFine(r, gains, count, stopMasks) || nonZero) {
      *ramping = true;
    } else {
      *mix &= static_cast<u16>(~bit);
    }
  } else {
    // The bus is out of the mix, so steps left in the block by an earlier ramp are cleared.
    for (u32 i = 0; i < count; ++i) SetStep(r->block, gains[i], 0);
  }
}

// Carries a voice that is already sounding into the next frame, and may end it. The gain ramps run
// before the mix flags are settled, because the surround and rear tests look at the steps just
// written.
SynthPrepareResult UpdatePlaying(u8 studio, SynthDSPVoice* r, u16 stopMasks[5]) {
  u8* b = r->block;
  const SynthSampleDescription& d = r->sample;
  r->firstSubFrame = 0;
  if (d.format == 4 || d.format == 5) SynthSetBlockWord(b, kSynthBlockLoopPredScale, r->predictor);
  // The DSP has looped into the second buffer, so the end address moves to that buffer's last
  // sample, words[1] - 1. loopEndPatched makes this happen once per start.
  if (d.format == 5 && r->loopEndPatched == 0 && SynthBlockWord(b, kSynthBlockLoopReached) != 0) {
    r->sample.address = r->words[0];
    SynthSetBlockWord32(b, kSynthBlockEnd, SynthAdpcmNibble(r->words[0], r->words[1] - 1));
    r->loopEndPatched = 1;
  }
  // Only a voice without a loop runs out; its position is the estimate kept by
  // SynthAdvanceDSPPosition, not one read back from the block.
  if (d.loopLength == 0 && r->samplePosition >= d.length) return VoiceBlockEnd(r, 0);
  if ((r->changes[0] & kSynthDSPEnvelope) != 0) {
    LoadEnvelope(r);
    if (SynthEnvelopeStart(&r->volumeEnvelope) != 0) return VoiceBlockEnd(r, 0);
  }
  static constexpr u32 kMain[3] = {0, 1, 2};
  static constexpr u32 kAuxA[3] = {3, 4, 5};
  static constexpr u32 kAuxB[3] = {6, 7, 8};
  bool ramping = false;
  if ((r->changes[0] & kSynthDSPMainGains) != 0) {
    RampSet(r, kMain, 3);
    ramping = true;
  } else {
    ramping = RampFine(r, kMain, 3, stopMasks);
  }
  u16 mix = SynthBlockWord(b, kSynthBlockMixFlags);
  AuxBus(r, kSynthDSPAuxAGains, kSynthMixAuxA, kAuxA, 3, &mix, &ramping, stopMasks);
  const bool surroundInput = gSynthMixer.studios[studio].surroundInput != 0;
  if (!surroundInput) {
    AuxBus(r, kSynthDSPAuxBGains, kSynthMixAuxB, kAuxB, 3, &mix, &ramping, stopMasks);
  } else {
    AuxBus(r, kSynthDSPAuxBGains, kSynthMixRear, kAuxB, 2, &mix, &ramping, stopMasks);
    // Must follow the aux B call, which clears the rear bit when gains 6 and 7 are silent; gain 5
    // needs the same bit.
    if (Gain(r, 5) != 0 || Step(b, 5) != 0) mix |= kSynthMixRear;
  }
  mix = static_cast<u16>(ramping ? mix | kSynthMixRamps : mix & ~kSynthMixRamps);
  if (!surroundInput) {
    bool surround = false;
    // A step counts as well as a gain, so the surround channel stays in the mix while it ramps
    // down to zero.
    for (u32 g : {2u, 5u, 8u}) surround = surround || Gain(r, g) != 0 || Step(b, g) != 0;
    mix = static_cast<u16>(surround ? mix | kSynthMixSurround : mix & ~kSynthMixSurround);
  }
  SynthSetBlockWord(b, kSynthBlockMixFlags, mix);
  if ((r->changes[0] & kSynthDSPDelay) != 0) {
    SynthSetBlockWord(b, kSynthBlockDelayTarget, r->delay[0]);
    SynthSetBlockWord(b, kSynthBlockDelayTarget + 1, r->delay[1]);
  }
  if ((r->changes[0] & kSynthDSPModeA) != 0) SynthSetBlockWord(b, kSynthBlockModeA, r->modeA);
  if ((r->changes[0] & kSynthDSPModeB) != 0) SynthSetBlockWord(b, kSynthBlockModeB, r->modeB);
  r->position = SynthBlockWord32(b, kSynthBlockCurrent);
  return kSynthPrepareEmitted;
}

}  // namespace

u16 SynthBlockWord(const u8* block, u32 index) { return SynthRead16(block + 2 * index); }
u32 SynthBlockWord32(const u8* block, u32 index) { return SynthRead32(block + 2 * index); }
void SynthSetBlockWord(u8* block, u32 index, u16 value) { SynthWrite16(block + 2 * index, value); }
void SynthSetBlockWord32(u8* block, u32 index, u32 value) { SynthWrite32(block + 2 * index, value); }

// Stores the addresses of the block, its update list and its work area in the block itself.
// Setting up a voice does not write these words, so this has to run before the block is first
// used.
void SynthInitVoiceBlock(SynthDSPVoice* r) {
  SynthSetBlockWord32(r->block, kSynthBlockSelf, HostMemAddress(r->block));
  SynthSetBlockWord32(r->block, kSynthBlockUpdateList, HostMemAddress(r->updateList));
  SynthSetBlockWord32(r->block, kSynthBlockWorkArea, HostMemAddress(r->workArea));
  DCStoreRange(r->block, kSynthVoiceBlockBytes);
}

// Nibble address of sample n of ADPCM data at byte address a. A frame is 16 nibbles, two of header
// and then 14 samples, so sample 30 is in frame 2 at offset 2: 2a + 32 + 2 + 2 = 2a + 36.
u32 SynthAdpcmNibble(u32 a, u32 n) { return 2 * a + (n / 14) * 16 + 2 + n % 14; }

// Prepares one frame of a voice. The result tells whether it plays on, ended before anything was
// emitted (entries stays 0), or ends within this frame, in which case block and list are still
// filled in.
SynthPrepareResult SynthPrepareDSPVoice(u8 studio, SynthDSPVoice* r, u32* entries) {
  *entries = 0;
  u8* b = r->block;
  if (b == nullptr) return VoiceBlockEnd(r, 1);
  u16 stopMasks[kSynthSubFrames] = {};
  const bool fresh = r->state == kSynthDSPStarted;
  if (fresh) {
    const u32 format = r->sample.format;
    // No decoder for formats 6 and up, and no ADPCM without its record: the
    // sample ends as it starts.
    if (format >= 6 || (IsAdpcm(format) && r->sample.adpcmInfo == nullptr)) return VoiceBlockEnd(r, 0);
    r->result = 0xFFFFFFFFu;
    SynthSetBlockWord(b, kSynthBlockEnvelopeStep, 0x8000);
    LoadEnvelope(r);
    if (SynthEnvelopeStart(&r->volumeEnvelope) != 0) return VoiceBlockEnd(r, 0);
    if (format == 5) {
      // words[1] is cleared before the handler is asked for the next buffer, so a length still
      // zero afterwards means none was supplied, and the voice ends with reason 1.
      r->words[1] = 0;
      r->result = SynthNotifyDSPVoice(r, 2);
      if (r->words[1] == 0) return VoiceBlockEnd(r, 1);
    }
    SetUpNew(studio, r);
  } else if (UpdatePlaying(studio, r, stopMasks) == kSynthPrepareEnded) {
    return kSynthPrepareEnded;
  }

  const u32 f = r->firstSubFrame;
  SynthEnvelope* e = &r->volumeEnvelope;
  UpdateList list{r->updateList};
  if ((r->changes[f] & kSynthDSPRelease) != 0) SynthEnvelopeRelease(e);
  s32 pitchAt = -1;
  // A new voice takes the latest pitch change up to its starting sub-frame, since the earlier ones
  // passed before it sounded: starting at 3 with changes at 1 and 3, it uses the one at 3. A
  // playing voice has f = 0 and looks only there.
  for (u32 k = 0; k <= f; ++k) {
    if ((r->changes[k] & kSynthDSPPitch) != 0 && (fresh || k == f)) pitchAt = static_cast<s32>(k);
  }
  if (pitchAt >= 0) {
    r->lastPitch = r->pitch[pitchAt];
    SynthSetBlockWord32(b, kSynthBlockPitch, r->lastPitch);
  } else if (fresh && r->pitchSent != kSynthNothingSent) {
    r->lastPitch = r->pitch[r->pitchSent % kSynthSubFrames];
    SynthSetBlockWord32(b, kSynthBlockPitch, r->lastPitch);
  }
  s32 level = 0;
  s32 slope = 0;
  // The first sub-frame's envelope values go straight into the block; those of later sub-frames go
  // through the update list.
  u32 ended = SynthEnvelopeStep(e, &level, &slope);
  SynthSetBlockWord(b, kSynthBlockEnvelopeLevel, static_cast<u16>(level));
  SynthSetBlockWord(b, kSynthBlockEnvelopeStep, static_cast<u16>(slope));
  s32 lastSlope = slope;
  if (f > 0) list.Add(f, kSynthBlockVoiceOn, 1);
  SynthAdvanceDSPPosition(r);
  SynthPrepareResult result = kSynthPrepareEmitted;
  for (u32 k = f + 1; k < kSynthSubFrames; ++k) {
    // The envelope ended in the sub-frame before, so the voice is switched off at the start of
    // this one. If it ends in the last sub-frame there is no entry to add, and the test after the
    // loop does the rest.
    if (ended != 0) {
      list.Add(k, kSynthBlockVoiceOn, 0);
      result = kSynthPrepareEndedInFrame;
      break;
    }
    // Ends the one-unit ramps that SynthRampGainFine scheduled to stop at this sub-frame.
    for (u32 g = 0; g < kGains; ++g) {
      if ((stopMasks[k] & (1u << g)) != 0) list.Add(k, static_cast<u16>(kGainWord[g] + 1), 0);
    }
    // Once stopping is set, later release and pitch changes are passed over, so they cannot
    // disturb the short release begun here.
    if ((r->changes[k] & kSynthDSPStop) != 0) {
      SynthEnvelopeReleaseTime(e, 10);
      r->stopping = 1;
    } else if (r->stopping == 0) {
      if ((r->changes[k] & kSynthDSPRelease) != 0) SynthEnvelopeRelease(e);
      if ((r->changes[k] & kSynthDSPPitch) != 0) {
        r->lastPitch = r->pitch[k];
        list.Add(k, kSynthBlockPitch, static_cast<u16>(r->lastPitch >> 16));
        list.Add(k, kSynthBlockPitch + 1, static_cast<u16>(r->lastPitch));
      }
    }
    ended = SynthEnvelopeStep(e, &level, &slope);
    // A changed slope sends level and slope, an unchanged moving one only the level, which keeps
    // it from drifting from the envelope; a steady level costs no entries.
    if (slope != lastSlope) {
      list.Add(k, kSynthBlockEnvelopeLevel, static_cast<u16>(level));
      list.Add(k, kSynthBlockEnvelopeStep, static_cast<u16>(slope));
      lastSlope = slope;
    } else if (slope != 0) {
      list.Add(k, kSynthBlockEnvelopeLevel, static_cast<u16>(level));
    }
    SynthAdvanceDSPPosition(r);
  }
  if (ended != 0) {
    SynthNotifyDSPVoice(r, 0);
    SynthUnlinkStudioVoice(r);
    result = kSynthPrepareEndedInFrame;
  }
  // All counts are written, zeros too, since the block still holds those of the previous frame.
  // Only the used part of the list is stored to memory.
  for (u32 k = 0; k < kSynthSubFrames; ++k) SynthSetBlockWord(b, kSynthBlockUpdateCounts + k, list.counts[k]);
  if (list.total > 0) DCStoreRange(r->updateList, list.total * 4);
  *entries = list.total;
  return result;
}

// Spreads a gain change over the 160 samples of a frame. The division truncates, so Sent records
// what the ramp really reaches: from 0 to 1000 the step is 6 and Sent becomes 960, and
// SynthRampGainFine picks up the other 40 later.
void SynthRampGainSet(s16* step, u16* sent, u16 target) {
  const s32 s = (s32{target} - s32{*sent}) / 160;
  *step = static_cast<s16>(s);
  *sent = static_cast<u16>(*sent + s * 160);
}

// Makes up a difference of 32 to 159 with a step of one that stops after whole sub-frames of 32
// samples. A difference of 100 sets the bit in stopMasks[3] and moves Sent by 96; the last 4 stay.
// Returns 1 when a ramp was started.
u32 SynthRampGainFine(u16* gain, s16* step, u16* sent, u16 target, u16 stopMasks[5], u16 bit) {
  const s32 d = static_cast<s16>(static_cast<u16>(target - *sent));
  if (d >= 32 && d < 160) {
    stopMasks[d / 32] |= bit;
    *step = 1;
    *sent = static_cast<u16>(*sent + (d & ~31));
    return 1;
  }
  if (d > -160 && d <= -32) {
    stopMasks[-d / 32] |= bit;
    *step = -1;
    *sent = static_cast<u16>(*sent - ((-d) & ~31));
    return 1;
  }
  // A remainder under 32 is too small to ramp. For a target of zero it is dropped at once, as
  // otherwise the bus would keep a faint gain and never fall silent.
  if (target == 0 && d > -32) {
    *sent = 0;
    *gain = 0;
  }
  *step = 0;
  return 0;
}

void SynthAdvanceDSPPosition(SynthDSPVoice* r) {
  if (r->sample.loopLength > 0) return;
  const u32 step = SynthBlockWord(r->block, kSynthBlockModeA) == 2 ? 0x200000u : r->lastPitch * 32;
  const u32 add = step << 16;
  const u32 before = r->positionFraction;
  r->positionFraction += add;
  r->samplePosition += (step >> 16) + (r->positionFraction < before ? 1 : 0);
}

// Takes over the last output of a voice being cut off, so that the studio can run that level down
// to zero instead of letting it drop in one jump.
void SynthAddClickResidue(u8 studio, SynthDSPVoice* r) {
  u8* b = r->block;
  if (b != nullptr && studio < kSynthStudios) {
    SynthStudioRecord& s = gSynthMixer.studios[studio];
    const u16 mix = SynthBlockWord(b, kSynthBlockMixFlags);
    const bool auxA = (mix & kSynthMixAuxA) != 0;
    const bool surround = (mix & kSynthMixSurround) != 0;
    // In residue order. A channel is taken only when the mix flags show that the voice was feeding
    // it.
    const bool take[kGains] = {true,
                               true,
                               surround,
                               auxA,
                               auxA,
                               auxA && (surround || (mix & kSynthMixRear) != 0),
                               (mix & (kSynthMixAuxB | kSynthMixRear)) != 0,
                               (mix & (kSynthMixAuxB | kSynthMixRear)) != 0,
                               surround};
    for (u32 g = 0; g < kGains; ++g) {
      if (!take[g]) continue;
      // Summed in 64 bits and then clamped, so many voices cut together saturate instead of
      // wrapping.
      const s64 sum = s64{s.residue[g]} + static_cast<s16>(SynthBlockWord(b, kLastOutputWord[g]));
      s.residue[g] = static_cast<s32>(sum > kResidueLimit    ? kResidueLimit
                                      : sum < -kResidueLimit ? -kResidueLimit
                                                             : sum);
    }
    SynthSetBlockWord(b, kSynthBlockVoiceOn, 0);
  }
  r->stopping = 0;
}

// Writes each residue channel as a start value and a per-sample step, then moves the stored
// residue to where that ramp ends. The step is at most 20: 10000 steps by -20 and leaves 6800, 500
// steps by -3 and leaves 20. Below 160 the step is 0 and the value stays.
void SynthRefreshStudioBlock(u8 studio) {
  if (studio >= kSynthStudios) return;
  SynthStudioRecord& s = gSynthMixer.studios[studio];
  for (u32 g = 0; g < kGains; ++g) {
    s32& a = s.residue[g];
    s32 step = 0;
    if (a <= -160 || a >= 160) {
      step = a >= 3200 ? -20 : a <= -3200 ? 20 : -a / 160;
    }
    SynthWrite32(s.block + 6 * g, static_cast<u32>(a));
    SynthWrite16(s.block + 6 * g + 4, static_cast<u16>(step));
    a += step * 160;
  }
  DCStoreRange(s.block, kSynthStudioBlockBytes);
}

void SynthLinkStudioVoice(SynthDSPVoice* r, u8 studio) {
  if (studio >= kSynthStudios) return;
  // A record can be in one list only. The unlink needs the old studio number, so it must come
  // before r->studio is overwritten below.
  if (r->state != kSynthDSPFree) {
    SynthUnlinkStudioVoice(r);
    r->changes[0] |= kSynthDSPStop;
  }
  r->stopping = 0;
  SynthStudioRecord& s = gSynthMixer.studios[studio];
  r->previous = nullptr;
  r->next = s.voices;
  if (s.voices != nullptr) s.voices->previous = r;
  s.voices = r;
  r->stopAtStart = 0;
  r->state = kSynthDSPStarted;
  r->studio = studio;
}

// A free record is left alone, so a second call does no harm. The list head is moved only if it
// really points at this record.
void SynthUnlinkStudioVoice(SynthDSPVoice* r) {
  if (r->state == kSynthDSPFree) return;
  if (r->studio < kSynthStudios) {
    SynthStudioRecord& s = gSynthMixer.studios[r->studio];
    if (r->previous != nullptr) {
      r->previous->next = r->next;
    } else if (s.voices == r) {
      s.voices = r->next;
    }
    if (r->next != nullptr) r->next->previous = r->previous;
  }
  r->next = r->previous = nullptr;
  r->state = kSynthDSPFree;
}

u32 SynthAddStudioInputEntry(u8 studio, const u8* input) {
  if (studio >= kSynthStudios) return 0;
  SynthStudioRecord& s = gSynthMixer.studios[studio];
  if (s.inputCount >= kSynthStudioInputs) return 0;
  SynthStudioInput& entry = s.inputs[s.inputCount++];
  // Scales a gain byte by 258, so 127 becomes 32766. The descriptor is kept as passed in, because
  // removal finds the entry by comparing those bytes.
  for (u32 c = 0; c < 3; ++c) entry.gains[c] = static_cast<u16>(input[c] * 256 + input[c] * 2);
  entry.source = input[3];
  std::memcpy(entry.descriptor, input, sizeof entry.descriptor);
  return 1;
}

u32 SynthRemoveStudioInputEntry(u8 studio, const u8* input) {
  if (studio >= kSynthStudios) return 0;
  SynthStudioRecord& s = gSynthMixer.studios[studio];
  for (u32 i = 0; i < s.inputCount; ++i) {
    if (std::memcmp(s.inputs[i].descriptor, input, sizeof s.inputs[i].descriptor) != 0) continue;
    // Closes the gap so the entries stay packed and in order. Only the first match goes, so an
    // input added twice must be removed twice.
    for (u32 j = i + 1; j < s.inputCount; ++j) s.inputs[j - 1] = s.inputs[j];
    --s.inputCount;
    return 1;
  }
  return 0;
}

// The reasons sent from here are 0 for a voice that ended, 1 for one that has no block or no
// second buffer, and 2 to ask for that buffer. Without a handler the result is all ones, and a
// format 5 voice then cannot start.
u32 SynthNotifyDSPVoice(SynthDSPVoice* r, u32 reason) {
  if (gSynthMixer.eventHandler == nullptr) return 0xFFFFFFFFu;
  return gSynthMixer.eventHandler(reason, r->owner, r);
}
