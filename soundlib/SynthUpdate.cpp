/*
 * Turns the musical state of one voice into what its DSP voice takes, in separate passes for
 * pitch, start and release, and volume. The pitch and volume passes measure the time since their
 * own last run on SynthVoiceClock, advance their ramps and oscillators by it, and schedule their
 * next run as they end. The state pass does not schedule itself. The passes meet in the SynthVoice
 * record: the pitch pass moves pan and span and raises a pending flag, which the volume pass
 * consumes, and routingDirty tells the volume pass which routed values to read again.
 */
#include "soundlib/SynthUpdate.h"

#include <cmath>

#include "soundlib/SynthController.h"
#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthEnvelope.h"
#include "soundlib/SynthFrame.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthRouting.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVolume.h"

namespace {

constexpr u32 kPowers = 128;
constexpr s32 kMaxLevel = 0x7F0000;
constexpr u16 kAllRoutingDirty = (1u << kSynthRoutingLists) - 1;
// Routing lists whose change asks for new gains: volume and the four sends.
constexpr u16 kGainRoutings = 1u << kSynthRouteVolume | 1u << kSynthRouteSendAPre | 1u << kSynthRouteSendA |
                              1u << kSynthRouteSendBPre | 1u << kSynthRouteSendB;

struct PowerTables {
  f32 up[kPowers];
  f32 down[kPowers];
  PowerTables() {
    for (u32 n = 0; n < kPowers; ++n) {
      up[n] = static_cast<f32>(std::pow(2.0, n / 12.0));
      down[n] = static_cast<f32>(std::pow(2.0, -(n / 12.0)));
    }
  }
};
// Built on first use, so a caller that runs during static initialisation still finds the tables
// filled.
const PowerTables& Powers() {
  static const PowerTables tables;
  return tables;
}

s32 UpdateClamp(s64 value, s64 low, s64 high) {
  return static_cast<s32>(value < low ? low : value > high ? high : value);
}

// A voice counts as playing while its DSP voice is busy or it still has a macro, so a sound that
// outlives its macro goes on being updated.
bool Playing(u8 index) {
  const SynthVoice& v = gSynthVoices[index];
  return SynthIsDSPVoiceBusy(index) != 0 || v.macro.data != nullptr;
}

// Trades the flag for a dirty bit on every routing list. The passes call this as they leave, so
// the bits wait for the next pass that looks at them.
void ControllersChanged(SynthVoice* v) {
  if (v->controllersChanged == 0) return;
  v->controllersChanged = 0;
  v->routingDirty = kAllRoutingDirty;
}

// Sine of an oscillator's phase within its period; a period shorter than
// 256 ticks counts as 256.
s32 Oscillator(u32 phase, u32 period) {
  // The floor of 256 keeps p / 256 at 1 or more, so the division below cannot be by zero. With a
  // period of 25600, phase 6400 gives 6400 * 16 / 100 = 1024, a quarter of the 4096 steps
  // SynthSine takes.
  const u64 p = period < 256 ? 256 : period;
  return SynthSine(static_cast<u32>(((phase % p) * 16) / (p / 256)));
}

// A pan or span ramp over dt ticks (its time left counts milliseconds).
void UpdateRamp(SynthVoice* v, u32* value, u32 target, u32* timeLeft, s32 step, u32 dt) {
  if (*value == target) return;
  // The new value is worked back from the target rather than added to the old one, so rounding
  // does not build up. With 10 ms left, a step of 0x1000 and a target of 0x400000 it is 0x3F6000.
  const s64 left = s64{*timeLeft} - (dt >> 8);
  if (left <= 0) {
    *value = target;
    *timeLeft = 0;
  } else {
    *timeLeft = static_cast<u32>(left);
    *value = static_cast<u32>(UpdateClamp(s64{static_cast<s32>(target)} - s64{step} * left, 0, kMaxLevel));
  }
  // The new position reaches the DSP voice through the volume pass, which recomputes pan and span
  // when it finds this flag.
  v->flagsHigh |= kSynthPanUpdatePending;
}

// Pitches here are semitones in 16.16. Setting the elapsed time to the whole glide time makes the
// glide count as finished, so the voice jumps to its key. Only portamento mode 1 before its first
// set-up starts from 0 and really glides.
void GlideFrom(SynthVoice* v) {
  v->glidePitch = u32{v->previousKey} << 16;
  v->glideElapsed = v->portamentoMode == 1 && (v->flagsLow & kSynthGlideSetUp) == 0 ? 0 : v->glideTime;
}

}  // namespace

const f32* SynthPowerUpTable() { return Powers().up; }
const f32* SynthPowerDownTable() { return Powers().down; }

u32 SynthKeyToPitch(s32 key, u32 sampleWord) {
  s32 root = 64;
  u32 rate = 22050;
  if (sampleWord != kSynthNoSample) {
    root = static_cast<s32>(sampleWord >> 24);
    rate = sampleWord & 0xFFFFFF;
  }
  const s32 n = key - root;
  // Distances beyond 127 semitones are held at the last entry, which keeps the index inside the
  // tables. Key 72 on a sample with root 60 and rate 16000 takes up[12] = 2 and gives 4096.
  const f32 power = n >= 0 ? Powers().up[n > 127 ? 127 : n] : Powers().down[-n > 127 ? 127 : -n];
  return SynthFloatToU32(4096.0f * static_cast<f32>(rate) * power / 32000.0f);
}

u32 SynthNextSemitonePitch(u32 ratio) { return SynthFloatToU32(static_cast<f32>(ratio) * Powers().up[1]); }

void SynthSetGlideStart(SynthVoice* v) {
  if ((v->flagsLow & kSynthLegatoPending) == 0) GlideFrom(v);
}

void SynthUpdateVoicePitch(u8 index) {
  SynthVoice* v = &gSynthVoices[index];
  // A silent voice leaves without scheduling another pitch update, so the chain of updates ends
  // here.
  if (!Playing(index)) {
    ControllersChanged(v);
    return;
  }
  // 1-2: elapsed time and the LFOs.
  const u32 dt = static_cast<u32>(SynthVoiceClock - v->lastPitchUpdate);
  v->lastPitchUpdate = SynthVoiceClock;
  for (SynthLFO& lfo : v->lfo) {
    if (lfo.period == 0) continue;
    lfo.phase += dt;
    lfo.value = static_cast<s16>(Oscillator(lfo.phase, lfo.period));
    if (lfo.value != lfo.lastValue) {
      lfo.lastValue = lfo.value;
      // Only an oscillator whose value was read since the last change dirties the routings. The
      // mark is used up here, so later changes cost nothing until it is set again.
      if (lfo.routingRead != 0) {
        lfo.routingRead = 0;
        v->routingDirty = kAllRoutingDirty;
      }
    }
  }
  // 3: vibrato.
  const bool vibrato = v->vibratoPeriod != 0;
  if (vibrato) {
    v->vibratoPhase += dt;
    v->vibratoValue = Oscillator(v->vibratoPhase, v->vibratoPeriod);
  }
  // 4: sweeps.
  for (SynthPitchSweep& sweep : v->sweep) {
    if (sweep.reloadCount == 0) continue;
    // The time left falls by 16 for each tick, so a reloadCount of 1, stored as 65536, lasts 4096
    // ticks or 16 ms. Then the sweep starts again from 0.
    const s64 left = s64{sweep.timeLeft} - 16 * s64{dt};
    if (left <= 0) {
      sweep.timeLeft = s32{sweep.reloadCount} << 16;
      sweep.value = 0;
    } else {
      sweep.timeLeft = static_cast<s32>(left);
      // 32-bit arithmetic as the ratio it feeds: a steep sweep wraps.
      sweep.value =
          static_cast<s32>(static_cast<u32>(sweep.value) + static_cast<u32>(static_cast<s64>(sweep.step >> 12) * dt));
    }
  }
  // 5: pan and span ramps.
  UpdateRamp(v, &v->pan, v->panTarget, &v->panTime, v->panStep, dt);
  UpdateRamp(v, &v->span, v->spanTarget, &v->spanTime, v->spanStep, dt);
  // 6: the pitch envelope.
  const bool pitchEnvelope = (v->flagsHigh & kSynthPitchEnvelopeRunning) != 0;
  if (pitchEnvelope) {
    s32 level = 0;
    s32 slope = 0;
    // The local pitchEnvelope stays true after the flag is cleared, so the envelope's last level
    // still counts in this update.
    if (SynthEnvelopeStep15(&v->pitchEnvelope, &level, &slope) != 0) v->flagsHigh &= ~kSynthPitchEnvelopeRunning;
  }
  // 7: key and detune.
  s32 p = static_cast<s32>(v->key) * 65536 + (s32{v->detune} * 65536) / 100;
  // 8: pitch bend.
  u16 bend = v->cachedBend;
  bool bendSource = true;
  // The bend is read afresh only under one of these flags; otherwise the cached one holds. If a
  // fresh read is due but the voice has no channel, no bend is applied.
  if ((v->flagsLow & (kSynthSampleStarted | kSynthSampleStartPending | kSynthBendFollow)) != 0) {
    if (v->channel != kSynthNoChannel) {
      bend = SynthRoutedPitchBend(v);
      v->cachedBend = bend;
    } else {
      bendSource = false;
    }
  }
  if (bendSource && bend != 8192) {
    const s32 d = s32{bend} - 8192;
    // 8192 steps of bend times 8 make 65536, one semitone for each unit of range. A bend of 12288
    // with a range of 2 adds 4096 * 8 * 2 = 65536, one semitone.
    p += d * 8 * (d < 0 ? v->bendRangeDown : v->bendRangeUp);
  }
  // 9: vibrato.
  if (vibrato) {
    const s32 m = SynthRoutedModulation(v);
    // The depth is in 1/256 semitone and the oscillator peaks near 4096, so their product shifted
    // right by 4 is in 16.16 semitones: 256 * 4096 >> 4 = 65536.
    s32 depth = s32{v->vibratoSemitones} * 256 + (s32{v->vibratoCents} * 256) / 100;
    if (v->vibratoModulationDepth != 0) depth += (s32{v->vibratoModulationDepth} * (m >> 7)) >> 7;
    const s32 o = (v->flagsLow & kSynthVibratoByModulation) != 0 ? (v->vibratoValue * (m >> 7)) >> 7 : v->vibratoValue;
    p += (depth * o) >> 4;
  }
  // 10: portamento from controller 65.
  if (v->channel != kSynthNoChannel) {
    const u16 c = SynthGetChannelController(65, v->channel, v->controllerSet);
    const bool legatoWaiting = (v->flagsLow & kSynthLegatoPending) != 0 && (v->flagsLow & kSynthGlideSetUp) == 0;
    if (c != v->cachedPortamento || legatoWaiting) {
      // 8064 is 63 * 128, so the pedal counts as down from a coarse value of 64.
      if (c <= 8064) {
        v->flagsLow &= ~kSynthGlideActive;
      } else if ((v->flagsLow & (kSynthGlideActive | kSynthLegatoPending)) == 0) {
        GlideFrom(v);
        v->flagsLow |= kSynthGlideActive;
      }
      // Set after GlideFrom, which tests this bit: in portamento mode 1 the first glide runs and
      // later ones count as finished. It also ends the wait of a legato voice, so this block then
      // runs only when the controller changes.
      v->flagsLow |= kSynthGlideSetUp;
      v->cachedPortamento = c;
    }
  }
  // 11: the glide.
  if ((v->flagsLow & kSynthGlideActive) != 0) {
    // The milliseconds left. Each update covers dt / 256 ms of them, a straight line to the
    // target: from key 60 to 64 with 100 ms left, 3840 ticks move the pitch by 1024 * 3840 / 100 =
    // 39321, about 0.6 semitone.
    const u32 r = ((v->glideTime - v->glideElapsed) / 256) & 0xFFFFFF;
    if (v->glideTime > v->glideElapsed && r > 0) {
      const u32 g = v->glidePitch;
      const s64 moved = s64{g} + s64{dt} * ((s64{p} - s64{static_cast<s32>(g)}) >> 8) / r;
      v->glidePitch = static_cast<u32>(moved);
      const bool rising = static_cast<u32>(p) > g;
      const bool before = rising ? v->glidePitch < static_cast<u32>(p) : v->glidePitch > static_cast<u32>(p);
      // Once the step reaches or passes the target, p keeps the target pitch and the glide is
      // marked finished, so it cannot overshoot. The target already holds bend and vibrato.
      if (before) {
        p = static_cast<s32>(v->glidePitch);
        v->glideElapsed += dt;
      } else {
        v->glideElapsed = v->glideTime;
      }
    }
  }
  // 12: the pitch envelope's offset.
  if (pitchEnvelope) p += (s32{v->pitchEnvelopeDepth} * (v->pitchEnvelope.level >> 16)) >> 7;
  // 13-15: the ratio.
  const u32 base = SynthKeyToPitch(p >> 16, v->sampleWord);
  s64 ratio = s64{base} << 16;
  const u32 f = static_cast<u32>(p) & 0xFFFF;
  // Fractions of a semitone are interpolated linearly between two neighbouring ratios. With base
  // 4096 the next is 4339, so half a semitone gives 4096 + 121.5, cut to 4217 below.
  if (f != 0) ratio += s64{f} * (s64{SynthNextSemitonePitch(base)} - s64{base});
  ratio += s64{v->sweep[0].value} + v->sweep[1].value;
  if (ratio < 0) ratio = 0;
  // A routed scale of 8192 leaves the ratio unchanged. The result is then held to the 16 bits that
  // the DSP voice takes.
  const u32 out = static_cast<u32>(((ratio >> 16) * SynthRoutedPitchScale(v)) >> 13);
  SynthSetDSPVoicePitch(index, static_cast<u16>(out > 0xFFFF ? 0xFFFF : out));
  SynthScheduleVoice(index, kSynthUpdatePitch, kSynthPitchUpdateTicks);
  ControllersChanged(v);
}

void SynthUpdateVoiceState(u8 index) {
  SynthVoice* v = &gSynthVoices[index];
  // Stream voices carry this mark and are left to their owner.
  if (v->reserved != 0) return;
  if (Playing(index)) {
    SynthMacroPedal(v, SynthRoutedSustain(v) > 8064 ? 1 : 0);
    if ((v->flagsLow & kSynthSampleStartPending) != 0) {
      v->flagsLow &= ~kSynthSampleStartPending;
      v->flagsLow |= kSynthSampleStarted;
      SynthLinkDSPVoice(index, v->studio);
    }
    const u32 both = kSynthSampleStarted | kSynthReleasePending;
    // The start is handled above, so a voice started and released before one update is linked
    // first and then released. While the pedal is held both flags stay set, and a later state
    // update completes the release.
    if ((v->flagsLow & both) == both && (v->flagsHigh & kSynthPedalHeld) == 0) {
      v->flagsLow &= ~both;
      SynthReleaseDSPVoice(index);
      if ((v->flagsHigh & kSynthPitchEnvelopeRunning) != 0 && SynthEnvelopeRelease(&v->pitchEnvelope) != 0) {
        v->flagsHigh &= ~kSynthPitchEnvelopeRunning;
      }
    }
  }
  ControllersChanged(v);
}

void SynthUpdateVoiceVolume(u8 index) {
  SynthVoice* v = &gSynthVoices[index];
  if (!Playing(index)) {
    ControllersChanged(v);
    return;
  }
  // 1-2: the volume ramp.
  const u32 dt = static_cast<u32>(SynthVoiceClock - v->lastVolumeUpdate);
  v->lastVolumeUpdate = SynthVoiceClock;
  bool changed;
  if (v->fading != 0) {
    const s64 current = s64{v->volume} + s64{v->fadeStep} * (dt >> 8);
    const s64 target = v->fadeTarget;
    // The sign of the step picks the comparison, so a fade that would pass its target ends exactly
    // on it.
    if ((v->fadeStep < 0 && current <= target) || (v->fadeStep >= 0 && current >= target)) {
      v->volume = v->fadeTarget;
      v->fading = 0;
    } else {
      v->volume = static_cast<u32>(current);
    }
    changed = true;
  } else {
    changed = (v->flagsHigh & kSynthVolumeUpdatePending) != 0;
  }
  v->flagsHigh &= ~kSynthVolumeUpdatePending;
  // 3: the volume groups.
  const u8 master = v->voiceClass == 0 ? 21 : 22;
  f32 g = gSynthVolumeGroups[v->volumeGroup % kSynthVolumeGroups].gain * gSynthVolumeGroups[master].gain;
  if (v->secondVolumeGroup != 255) {
    const u8 track = gSynthHooks.songTrackVolume != nullptr ? gSynthHooks.songTrackVolume(v->secondVolumeGroup) : 127;
    g = g * static_cast<f32>(track) / 127.0f;
  }
  if (g != v->cachedGroupGain) {
    v->cachedGroupGain = g;
    changed = true;
  }
  // 4-5: the volume and the tremolo.
  f32 volume = static_cast<f32>(v->volume) / static_cast<f32>(kMaxLevel);
  if (v->levelScale != 0 || v->levelModulation != 0) {
    const f32 m = SynthRoutedModulation(v);
    const s32 t = SynthRoutedTremolo(v);
    const f32 target = static_cast<f32>(v->levelScale) / 4096.0f *
                       (1.0f - m * static_cast<f32>(4096 - s32{v->levelModulation}) / (16383.0f * 4096.0f));
    // The smoothed factor moves by at most 0.2 an update, so going from 0 to 1 takes five. This
    // keeps a jump of the modulation controller from stepping the volume.
    if (v->tremoloSmoothing < target) {
      v->tremoloSmoothing = v->tremoloSmoothing + 0.2f < target ? v->tremoloSmoothing + 0.2f : target;
    } else if (v->tremoloSmoothing > target) {
      v->tremoloSmoothing = v->tremoloSmoothing - 0.2f > target ? v->tremoloSmoothing - 0.2f : target;
    }
    const s32 h = (t + 1) / 2;
    // A tremolo of 0 leaves the volume alone. At 8192, h is 4096, so with a smoothed factor of 0.5
    // the volume is multiplied by 1 - 0.5 * 0.5 = 0.75.
    volume = volume * (1.0f - static_cast<f32>(h) / 8192.0f * (1.0f - v->tremoloSmoothing));
    changed = true;
  }
  // 6: pan and span.
  const bool surround = (gSynthMixer.outputMode & kSynthOutputSurround) != 0;
  const u16 panRoutings = 1u << kSynthRoutePan | 1u << kSynthRouteSpan;
  if ((gSynthMixer.outputMode & kSynthOutputMono) != 0) {
    v->panOut = 0x400000;
    v->spanOut = 0;
    if ((v->flagsHigh & kSynthPanUpdatePending) != 0) changed = true;
    v->flagsHigh &= ~kSynthPanUpdatePending;
  } else if ((v->flagsHigh & kSynthPanUpdatePending) != 0 || (v->routingDirty & panRoutings) != 0) {
    v->flagsHigh &= ~kSynthPanUpdatePending;
    // A routed pan of 8192 is neutral. One of 12288 adds 4096 * 512 = 0x200000, a quarter of the
    // way across, before the clamp.
    v->panOut = static_cast<u32>(UpdateClamp(s64{v->pan} + (s64{SynthRoutedPan(v)} - 8192) * 512, 0, kMaxLevel));
    if (surround) {
      const s64 span = s64{v->span} + s64{SynthRoutedSpan(v)} * 512;
      v->spanOut = static_cast<u32>(span < kMaxLevel ? span : kMaxLevel);
    } else {
      v->spanOut = 0;
    }
    changed = true;
  } else if (!surround) {
    v->spanOut = 0;
  }
  // 7: the gains.
  if (changed || (v->routingDirty & kGainRoutings) != 0) {
    const f32 vol = volume * g * static_cast<f32>(SynthRoutedVolume(v)) / 16383.0f;
    // The pre sends take the volume before group gain and routed volume, so they hold their level
    // when those are turned down. The other sends follow vol.
    const f32 sendA = volume * static_cast<f32>(SynthRoutedSendAPre(v)) / 16383.0f +
                      static_cast<f32>(v->sendAConstant) / 127.0f +
                      vol * static_cast<f32>(SynthRoutedSendA(v)) / 16383.0f * static_cast<f32>(v->sendALevel) / 127.0f;
    const f32 sendB = vol * static_cast<f32>(SynthRoutedSendB(v)) / 16383.0f +
                      volume * static_cast<f32>(SynthRoutedSendBPre(v)) / 16383.0f;
    v->outputVolume = static_cast<u16>(SynthFloatToU32(vol * 32767.0f));
    SynthSetDSPVoiceMix(index, v->panLaw, v->panOut, v->spanOut, vol, sendA, sendB);
  }
  // 8: the age and the priority word.
  if (v->age != 0) {
    // The product is 64 bits wide because a long gap could overflow 32, and the age stops at 0.
    // Age sits below the priority byte, so it only ranks voices of equal priority.
    const u64 fall = u64{v->ageStep} * dt;
    v->age = fall >= v->age ? 0 : static_cast<u32>(v->age - fall);
    SynthSetDSPVoicePriority(index, u32{v->priority} << 24 | v->age >> 15);
  }
  // 9-10.
  SynthScheduleVoice(index, kSynthUpdateVolume, (kSynthStepsPerFrame - SynthGetSubFrame()) * kSynthTicksPerStep);
  ControllersChanged(v);
}
