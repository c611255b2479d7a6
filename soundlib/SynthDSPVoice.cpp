/*
 * Collects what each voice should do next in its record, together with change bits that say which
 * values are new. Pitch, stop and release are timed: they flag the slot of the current sub-frame,
 * while envelope, modes, gains and delays flag slot 0. A start clears the slots up to the current
 * sub-frame, so the setters for a new sound have to come after it. The studio calls at the end
 * only pass through to hooks and do nothing, or return 0, when a hook is not set.
 */
#include "soundlib/SynthDSPVoice.h"

#include <cstring>

#include "soundlib/SynthEnvelope.h"
#include "soundlib/SynthGains.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthUtil.h"

SynthDSPVoice gSynthDSPVoices[kSynthMaxVoices];
const u16 SynthDSPModeTable[4] = {0, 1, 2, 0};
// Indexed by the whole part of the pan, 0 to 127. The values climb from 0 to 32, and the mix
// setter gives the other side 32 minus the entry.
const u16 SynthDSPDelayTable[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  3,  3,  3,
    3,  3,  4,  4,  4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  7,  8,  8,  8,  9,  9,  9,  10, 10, 10, 11, 11,
    12, 12, 12, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16, 17, 17, 17, 18, 18, 19, 19, 19, 20, 20, 20, 21, 21,
    22, 22, 22, 23, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 28, 28, 29, 29, 29, 29,
    29, 30, 30, 30, 30, 30, 31, 31, 31, 31, 31, 31, 31, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
};
u32 gSynthOutputModeWord = 0;
SynthBuilderStreamCallback gSynthStreamCallback = nullptr;

namespace {

u8 gSubFrame = 0;

// The modulo keeps any voice number inside the array.
SynthDSPVoice& R(u8 voice) { return gSynthDSPVoices[voice % kSynthMaxVoices]; }
// A sub-frame of 5 or more counts as the last slot, 4, so the result can index the per-sub-frame
// arrays.
u8 Current() { return gSubFrame < kSynthSubFrames ? gSubFrame : kSynthSubFrames - 1; }

// Scales 1.0 to 32767, the largest positive 16-bit value, and cuts anything above to it.
u16 ToGain(f32 gain) {
  const u32 value = SynthFloatToU32(gain * 32767.0f);
  return static_cast<u16>(value > 32767 ? 32767 : value);
}

f32 AtMostOne(f32 value) { return value > 1.0f ? 1.0f : value; }

}  // namespace

void SynthSetSubFrame(u8 subFrame) { gSubFrame = subFrame; }
u8 SynthGetSubFrame() { return gSubFrame; }

void SynthStartDSPVoice(u8 voice, u16 sampleId, const SynthSampleDescription* sample, u32 reset, u32 priority,
                        u32 owner, u32 setModes, u32 delayOff) {
  SynthDSPVoice& r = R(voice);
  u32 stops = 0;
  // Stops flagged up to now are gathered and moved to slot 0, so the sound played before is still
  // stopped. The other changes in those slots belonged to it and are dropped.
  for (u32 i = 0; i <= Current(); ++i) {
    stops |= r.changes[i] & kSynthDSPStop;
    r.changes[i] = 0;
  }
  r.changes[0] = stops;
  r.priority = priority;
  r.owner = owner;
  r.flags = 0;
  r.sampleId = sampleId;
  r.sample = *sample;
  // A reset gives zero times and full sustain but keeps the fresh mark, which only a converted
  // envelope clears.
  if (reset != 0) r.envelope = SynthDSPEnvelope{0, 0, 0, 32767, 0, r.envelope.fresh};
  // With nothing marked as sent, the first pitch and gains after the start are stored and flagged
  // even if they equal the old ones.
  r.pitchSent = kSynthNothingSent;
  for (u8& sent : r.gainsSent) sent = kSynthNothingSent;
  if (setModes != 0) {
    // The mode setters flag slot 0, so they have to run after it was overwritten above.
    SynthSetDSPVoiceModeA(voice, 0);
    SynthSetDSPVoiceModeB(voice, 1);
  }
  SynthSetDSPVoiceDelayMode(voice, delayOff);
}

void SynthSetDSPVoicePriority(u8 voice, u32 priority) { R(voice).priority = priority; }

void SynthStopDSPVoice(u8 voice) {
  SynthDSPVoice& r = R(voice);
  r.changes[Current()] |= kSynthDSPStop;
  // A voice that was started but does not play yet, stopped in sub-frame 0, is also marked apart
  // from the change bit.
  if (r.state == kSynthDSPStarted && gSubFrame == 0) r.stopAtStart = 1;
}

void SynthSetDSPVoiceEnvelope(u8 voice, const void* envelope, u32 mode) {
  SynthDSPVoice& r = R(voice);
  SynthDSPEnvelope& e = r.envelope;
  if (mode == 0) {
    SynthEnvelopeValues values;
    std::memcpy(&values, envelope, sizeof values);
    // The sustain is scaled by 8 and capped: 4095 gives 32760, while 4096 would give 32768 and
    // becomes 32767.
    const u32 sustain = u32{values.sustain} * 8;
    e.mode = 0;
    e.attack = values.attack;
    e.decay = values.decay;
    e.sustain = static_cast<u16>(sustain > 32767 ? 32767 : sustain);
    e.release = values.release;
  } else if (mode == 1 || mode == 2) {
    SynthEnvelopeRecord record;
    std::memcpy(&record, envelope, sizeof record);
    e.mode = 1;
    e.fresh = 0;
    // Mode 1 converts attack and decay from timecents to milliseconds and turns the sustain into
    // an attenuation index, at most 1023 (4096 >> 2 is 1024 and is cut). Mode 2 takes the three as
    // they are. Both store envelope mode 1 and take the release unchanged.
    if (mode == 1) {
      e.attack = static_cast<u16>(SynthTimecentsToMs(static_cast<s32>(record.attack)));
      e.decay = static_cast<u16>(SynthTimecentsToMs(static_cast<s32>(record.decay)));
      const u32 index = record.sustain >> 2;
      e.sustain = static_cast<u16>(kSynthFullDecibels - SynthAttenuation(index > 1023 ? 1023 : index));
    } else {
      e.attack = static_cast<u16>(record.attack);
      e.decay = static_cast<u16>(record.decay);
      e.sustain = record.sustain;
    }
    e.release = record.release;
  } else {
    // An unknown form stores nothing, so nothing is flagged either.
    return;
  }
  r.changes[0] |= kSynthDSPEnvelope;
}

void SynthSetDSPVoiceWords(u8 voice, u32 first, u32 second) {
  R(voice).words[0] = first;
  R(voice).words[1] = second;
}

u8 SynthGetDSPVoiceStatus(u8 voice) { return R(voice).status; }
u8 SynthGetDSPVoiceFormat(u8 voice) { return R(voice).sample.format; }
u16 SynthGetDSPVoiceSample(u8 voice) { return R(voice).sampleId; }
void SynthSetDSPVoicePredictor(u8 voice, u8 predictor) { R(voice).predictor = predictor; }

void SynthLinkDSPVoice(u8 voice, u8 studio) {
  // The sub-frame and studio are stored before the hook is called, so it finds them in the record
  // it gets.
  R(voice).startSubFrame = gSubFrame;
  R(voice).studio = studio;
  if (gSynthHooks.linkStudioVoice != nullptr) gSynthHooks.linkStudioVoice(&R(voice), studio);
}

void SynthUnlinkDSPVoice(u8 voice) {
  if (gSynthHooks.unlinkStudioVoice != nullptr) gSynthHooks.unlinkStudioVoice(&R(voice));
}

void SynthReleaseDSPVoice(u8 voice) { R(voice).changes[Current()] |= kSynthDSPRelease; }

void SynthSetDSPVoicePitch(u8 voice, u16 pitch) {
  SynthDSPVoice& r = R(voice);
  // Times 16 turns 4.12 into 16.16: 4096 becomes 65536, which is 1.0. The cap of 16383 keeps the
  // ratio just below 4.
  const u32 value = u32{pitch > 16383 ? u16{16383} : pitch} * 16;
  // pitchSent is the slot that holds the last stored pitch; an equal value is neither stored nor
  // flagged.
  if (r.pitchSent != kSynthNothingSent && r.pitch[r.pitchSent % kSynthSubFrames] == value) return;
  const u8 now = Current();
  r.pitch[now] = value;
  r.changes[now] |= kSynthDSPPitch;
  r.pitchSent = now;
}

void SynthSetDSPVoiceModeA(u8 voice, u32 selector) {
  R(voice).modeA = SynthDSPModeTable[selector & 3];
  R(voice).changes[0] |= kSynthDSPModeA;
}

void SynthSetDSPVoiceModeB(u8 voice, u32 selector) {
  R(voice).modeB = SynthDSPModeTable[selector & 3];
  R(voice).changes[0] |= kSynthDSPModeB;
}

void SynthSetDSPVoiceDelayMode(u8 voice, u32 off) {
  SynthDSPVoice& r = R(voice);
  // Note the sense: zero turns the mode on. Both sides start at 16, the middle of the 0 to 32
  // range, and no change bit is set until the next mix.
  if (off == 0) {
    r.flags |= kSynthDSPDelayMode;
    r.delay[0] = r.delay[1] = 16;
  } else {
    r.flags &= ~kSynthDSPDelayMode;
  }
}

void SynthSetDSPVoiceMix(u8 voice, u8 panLaw, u32 pan, u32 span, f32 volume, f32 sendA, f32 sendB) {
  SynthDSPVoice& r = R(voice);
  const bool delayMode = (r.flags & kSynthDSPDelayMode) != 0;
  const bool surround = gSynthHooks.studioSurroundInput != nullptr && gSynthHooks.studioSurroundInput(r.studio);
  f32 gains[kSynthGainCount];
  SynthComputeGains(panLaw, gains, pan, span, delayMode, surround, AtMostOne(volume), AtMostOne(sendA),
                    AtMostOne(sendB));
  // The gains come as three per bus, and the bus number is also its change bit: bus 1 sets bit 1,
  // the aux A gains. A bus whose three values are unchanged is skipped.
  for (u32 bus = 0; bus < 3; ++bus) {
    const u16 triple[3] = {ToGain(gains[bus * 3]), ToGain(gains[bus * 3 + 1]), ToGain(gains[bus * 3 + 2])};
    if (r.gainsSent[bus] == kSynthNothingSent || std::memcmp(triple, r.gains[bus], sizeof triple) != 0) {
      std::memcpy(r.gains[bus], triple, sizeof triple);
      r.changes[0] |= 1u << bus;
      r.gainsSent[bus] = 0;
    }
  }
  if (delayMode) {
    // The pan is 16.16. A whole part of 64 reads 16 and gives 16 and 16; 127 gives 32 and 0. The
    // delay bit is set on each mix in this mode, changed or not.
    const u32 whole = pan >> 16;
    r.delay[0] = SynthDSPDelayTable[whole > 127 ? 127 : whole];
    r.delay[1] = static_cast<u16>(32 - r.delay[0]);
    r.changes[0] |= kSynthDSPDelay;
  }
}

u32 SynthGetDSPVoicePosition(u8 voice) {
  const SynthDSPVoice& r = R(voice);
  if (r.state != kSynthDSPPlaying) return 0;
  const u32 p = r.position;
  const u32 a = r.sample.address;
  // The position counts in units of the format: bytes for PCM8, 16-bit words for PCM16, and 4-bit
  // nibbles for ADPCM. The start address is in bytes and is converted to match.
  switch (r.sample.format) {
    case 3:
      return p - a;
    case 2:
      return p - a / 2;
    case 0:
    case 1:
    case 4:
    case 5: {
      // An ADPCM frame is 16 nibbles: 2 of header, then 14 samples. At 37 nibbles from the start,
      // two whole frames give 28 and nibble 5 of the third adds 3, so 31. Taking the low four bits
      // of the position itself relies on the sample starting on an 8-byte boundary.
      u32 samples = ((p - 2 * a) >> 4) * 14;
      if ((p & 15) >= 2) samples += (p & 15) - 2;
      return samples;
    }
    default:
      return 0;
  }
}

u32 SynthGetDSPVoiceResult(u8 voice) { return R(voice).state == kSynthDSPFree ? 0xFFFFFFFFu : R(voice).result; }
u32 SynthIsDSPVoiceStarted(u8 voice) { return R(voice).state == kSynthDSPStarted ? 1 : 0; }
u32 SynthIsDSPVoiceBusy(u8 voice) { return R(voice).state != kSynthDSPFree ? 1 : 0; }

u32 SynthAddStudioInput(u8 studio, const u8* input) {
  return gSynthHooks.addStudioInput != nullptr ? gSynthHooks.addStudioInput(studio, input) : 0;
}
u32 SynthRemoveStudioInput(u8 studio, const u8* input) {
  return gSynthHooks.removeStudioInput != nullptr ? gSynthHooks.removeStudioInput(studio, input) : 0;
}
void SynthSetStudioOutput(u8 studio, u8 mixedIntoOutput, u32 surroundInput) {
  if (gSynthHooks.setStudioOutput != nullptr) gSynthHooks.setStudioOutput(studio, mixedIntoOutput, surroundInput);
}
void SynthClearStudioOutput(u8 studio) {
  if (gSynthHooks.clearStudioOutput != nullptr) gSynthHooks.clearStudioOutput(studio);
}
void SynthClearOutputModeWord() { gSynthOutputModeWord = 0; }
void SynthSetStreamCallback(SynthBuilderStreamCallback callback) { gSynthStreamCallback = callback; }
