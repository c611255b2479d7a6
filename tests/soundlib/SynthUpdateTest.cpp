// The per-voice pitch, state and volume updates.
#include <functional>

#include "soundlib/SynthController.h"
#include "soundlib/SynthUtil.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// The same number serves as synth voice, DSP voice and controller channel.
constexpr u8 kVoice = 3;

class SynthUpdateTest : public SynthMixerFixture {
 protected:
  // An effect voice on its own controller row, at key 60 of a 32,000 Hz
  // sample rooted at 60, whose DSP voice plays; its last updates 15 ms ago.
  SynthVoice& Voice(u8 voiceClass = 1) {
    // Every case calls this anew, since the cases blank the voice when they are done. A case then
    // changes only the fields it is about.
    SynthVoice& v = gSynthVoices[kVoice];
    v.id = kVoice;
    v.voiceClass = voiceClass;
    v.channel = kVoice;
    v.controllerSet = kSynthEffectSet;
    SynthResetChannel(kVoice, kSynthEffectSet, kSynthFullReset);
    SynthInitRouting(&v);
    v.key = 60;
    // The root key sits in the top byte and the sample rate below it. With key equal to root and a
    // rate of 32,000 Hz the pitch is exactly 4096, or 1.0.
    v.sampleWord = 60u << 24 | 32000;
    v.bendRangeDown = v.bendRangeUp = 2;
    // 8192 is the bend wheel at rest.
    v.cachedBend = 8192;
    v.volume = 127u << 16;
    v.volumeGroup = 31;
    v.secondVolumeGroup = 255;
    // The clock runs at 256 ticks per millisecond, so 3840 ticks are 15 ms. The updates advance
    // ramps, glides and phases by this elapsed time.
    v.lastPitchUpdate = v.lastVolumeUpdate = SynthVoiceClock - 3840;
    // An update of a voice whose DSP voice is free leaves the wheel without working out anything.
    gSynthDSPVoices[kVoice].state = kSynthDSPPlaying;
    return v;
  }
  // Runs one pitch update and reads the value last handed to the DSP voice. It is stored
  // sixteenfold there, so the division returns to the scale where 4096 is 1.0.
  static u32 PitchOut() {
    SynthUpdateVoicePitch(kVoice);
    const SynthDSPVoice& r = gSynthDSPVoices[kVoice];
    return r.pitch[r.pitchSent] / 16;
  }
};

TEST_F(SynthUpdateTest, PitchTerms) {
  StartMixer();
  const struct Case {
    const char* what;
    std::function<void(SynthVoice&)> set;
    // The result is limited to 16383: an octave up at twice the rate would be 4 x 4096 = 16384.
    // Without a sample the key equals the assumed root, leaving 4096 x 22050 / 32000 = 2822.
    u32 pitch;
  } cases[] = {
      {"key 60 on a 32,000 Hz sample rooted at 60", [](SynthVoice&) {}, 4096},
      {"an octave up at twice the rate", [](SynthVoice& v) { v.key = 72, v.sampleWord = 60u << 24 | 64000; }, 16383},
      {"no sample: root 64 at 22,050 Hz", [](SynthVoice& v) { v.key = 64, v.sampleWord = kSynthNoSample; }, 2822},
      // A quarter semitone: 4096 + 0.25 x (4339 - 4096).
      {"bend +1024 with range 2", [](SynthVoice& v) { v.cachedBend = 8192 + 1024; }, 4156},
      // A semitone and a half down: 3649 + 0.5 x (3865 - 3649).
      {"bend -1024 with range 12 down", [](SynthVoice& v) { v.cachedBend = 8192 - 1024, v.bendRangeDown = 12; }, 3757},
      // One semitone at the crest: (256 x 4095) >> 4 = 65520.
      {"vibrato at its crest",
       [](SynthVoice& v) { v.vibratoSemitones = 1, v.vibratoPeriod = 4 * 3840, v.vibratoPhase = 0; }, 4338},
      {"sweep adding 64 per tick",
       [](SynthVoice& v) {
         v.sweep[0] = SynthPitchSweep{10, 1 << 20, 64 << 12, 0};
       },
       4099},
      // 100 ms glide from key 48 after 15 ms: 48 + 12 x 15 / 100 = 49.8, 2^(-10.2/12).
      {"glide from key 48",
       [](SynthVoice& v) {
         v.flagsLow |= kSynthGlideActive;
         v.glidePitch = 48u << 16;
         // 100 ms at 256 ticks each. The update adds the 3840 ticks since the last one, which is
         // 15 hundredths of the way.
         v.glideTime = 25600;
         v.glideElapsed = 0;
       },
       2271},
  };
  for (const Case& c : cases) {
    SynthVoice& v = Voice();
    c.set(v);
    EXPECT_EQ(PitchOut(), c.pitch) << c.what;
    // A pitch update files the voice again 15 slots ahead on a wheel of 32, so the slot number
    // wraps.
    EXPECT_EQ(v.wheel[kSynthUpdatePitch].slot, (SynthUpdateWheel.current + 15) % 32) << c.what;
    // The wheel is emptied before the voice filed in it is blanked; the other order would clear
    // the voice's entries while the wheel still counted on them.
    SynthResetUpdateWheel();
    v = SynthVoice{};
  }
}

TEST_F(SynthUpdateTest, PeriodsBelow256TicksCountAs256) {
  StartMixer();
  for (u32 period : {1u, 100u, 255u}) {
    SynthVoice& v = Voice();
    v.vibratoSemitones = 1;
    v.vibratoPeriod = period;
    v.lfo[0].period = period;
    // The unsigned value wraps on purpose: adding the 3840 elapsed ticks brings the phase to 64.
    // Out of a period of 256 that is a quarter turn, which is 1024 in the sine's steps, whereas a
    // period of 100 taken as it stands would give another value.
    v.vibratoPhase = 64 - 3840;  // a quarter of 256 after this update
    PitchOut();
    EXPECT_EQ(v.vibratoValue, SynthSine(1024)) << period;
  }
}

TEST_F(SynthUpdateTest, StateStartsLinksAndReleases) {
  StartMixer();
  SynthVoice& v = Voice();
  // The sample has not begun yet, so the update itself has to start the DSP voice.
  gSynthDSPVoices[kVoice].state = kSynthDSPFree;
  static const u8 s_macro[8] = {};
  v.macro = SynthMacroRef{s_macro, 8};
  v.studio = 0;
  v.flagsLow |= kSynthSampleStartPending | kSynthReleasePending;
  // Start and release are noted for the sub-frame in force, so both the start sub-frame and the
  // change word looked at below are number 2.
  SynthSetSubFrame(2);
  SynthUpdateVoiceState(kVoice);
  const SynthDSPVoice& r = gSynthDSPVoices[kVoice];
  // Started, then released: both flags go.
  EXPECT_EQ(v.flagsLow & (kSynthSampleStartPending | kSynthSampleStarted | kSynthReleasePending), 0u);
  EXPECT_EQ(r.state, kSynthDSPStarted);
  EXPECT_EQ(r.startSubFrame, 2);
  EXPECT_EQ(gSynthMixer.studios[0].voices, &r);
  EXPECT_NE(r.changes[2] & kSynthDSPRelease, 0u);

  // The sustain pedal holds the release back.
  v.flagsLow |= kSynthSampleStarted | kSynthReleasePending;
  SynthSetChannelController(64, kVoice, kSynthEffectSet, 127);
  // All 13 routing bits are set so that the update does not rely on controller values worked out
  // before the pedal went down.
  v.routingDirty = 0x1FFF;
  // The first release left its mark here and would hide whether the second was held back.
  gSynthDSPVoices[kVoice].changes[2] = 0;
  SynthUpdateVoiceState(kVoice);
  // The request stays pending instead of being dropped, so it can still take effect later.
  EXPECT_NE(v.flagsLow & kSynthReleasePending, 0u);
  EXPECT_EQ(r.changes[2] & kSynthDSPRelease, 0u);
  SynthSetSubFrame(0);
}

TEST_F(SynthUpdateTest, Volume) {
  StartMixer();
  SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);
  const struct Case {
    const char* what;
    std::function<void(SynthVoice&)> set;
    std::function<void(const SynthVoice&)> check;
  } cases[] = {
      {"a ramp stops on its target",
       [](SynthVoice& v) {
         v.volume = 0;
         v.fading = 1;
         v.fadeTarget = 100u << 16;
         // The step is per millisecond. 1280 ticks are 5 ms, so the ramp would reach 150 and has
         // to stop at its target of 100.
         v.fadeStep = 30 << 16;
         v.lastVolumeUpdate = SynthVoiceClock - 1280;
       },
       [](const SynthVoice& v) {
         EXPECT_EQ(v.volume, 100u << 16);
         EXPECT_EQ(v.fading, 0);
       }},
      {"a ramp part way",
       [](SynthVoice& v) {
         v.volume = 0;
         v.fading = 1;
         v.fadeTarget = 100u << 16;
         // 10 per millisecond for 5 ms gives 50, short of the target, so the fade stays active.
         v.fadeStep = 10 << 16;
         v.lastVolumeUpdate = SynthVoiceClock - 1280;
       },
       [](const SynthVoice& v) {
         EXPECT_EQ(v.volume, 50u << 16);
         EXPECT_EQ(v.fading, 1);
       }},
      {"mono output centres every voice",
       [](SynthVoice& v) {
         gSynthMixer.outputMode = kSynthOutputMono;
         // Hard left on the voice, yet the output must be the centre, 64 in the upper half of the
         // word.
         v.pan = 0;
         v.span = 0x400000;
         v.flagsHigh |= kSynthPanUpdatePending;
       },
       [](const SynthVoice& v) {
         // The output mode is global and is put back before the next case runs.
         gSynthMixer.outputMode = 0;
         EXPECT_EQ(v.panOut, 0x400000u);
         EXPECT_EQ(v.spanOut, 0u);
         const SynthDSPVoice& r = gSynthDSPVoices[kVoice];
         EXPECT_EQ(r.gains[0][0], r.gains[0][1]);
       }},
      {"stereo: pan from the routed pan",
       [](SynthVoice& v) {
         v.pan = 0x100000;
         v.span = 0x400000;
         v.flagsHigh |= kSynthPanUpdatePending;
       },
       [](const SynthVoice& v) {
         EXPECT_EQ(v.panOut, 0x100000u);  // controller 10 at 64: centred routing
         EXPECT_EQ(v.spanOut, 0u);
       }},
      {"an effect voice takes group 22",
       [](SynthVoice&) {
         // The two groups get different gains, so the cached gain tells which one was used.
         gSynthVolumeGroups[21].gain = 0.5f;
         gSynthVolumeGroups[22].gain = 0.25f;
       },
       [](const SynthVoice& v) { EXPECT_EQ(v.cachedGroupGain, 0.25f); }},
      {"a song voice takes group 21",
       [](SynthVoice& v) {
         v.voiceClass = 0;
         gSynthVolumeGroups[21].gain = 0.5f;
       },
       [](const SynthVoice& v) { EXPECT_EQ(v.cachedGroupGain, 0.5f); }},
  };
  for (const Case& c : cases) {
    SynthVoice& v = Voice();
    c.set(v);
    SynthSetSubFrame(2);
    SynthUpdateVoiceVolume(kVoice);
    SynthSetSubFrame(0);
    c.check(v);
    // Volume comes round again after 3 slots, much sooner than the 15 of pitch.
    EXPECT_EQ(v.wheel[kSynthUpdateVolume].slot, (SynthUpdateWheel.current + 3) % 32) << c.what;
    SynthResetUpdateWheel();
    // Group gains are shared by all voices, so a case's change would leak into the next one.
    gSynthVolumeGroups[21].gain = gSynthVolumeGroups[22].gain = 1.0f;
    v = SynthVoice{};
  }
}

TEST_F(SynthUpdateTest, TremoloSmoothingTakesFiveFramesFromZeroToOne) {
  StartMixer();
  SynthVoice& v = Voice();
  v.levelScale = 4096;
  v.levelModulation = 4096;
  v.tremoloSmoothing = 0.0f;
  // Each update adds 0.2 until 1.0 is reached, and the sixth stays there. The comparison allows a
  // small error because 0.2 has no exact binary form.
  const f32 expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (f32 e : expected) {
    SynthUpdateVoiceVolume(kVoice);
    EXPECT_NEAR(v.tremoloSmoothing, e, 1e-6f);
  }
}

TEST_F(SynthUpdateTest, IdleVoiceDropsOutOfTheWheel) {
  StartMixer();
  SynthVoice& v = Voice();
  gSynthDSPVoices[kVoice].state = kSynthDSPFree;
  // A change that arrives while nothing plays.
  v.controllersChanged = 1;
  SynthUpdateVoicePitch(kVoice);
  SynthUpdateVoiceVolume(kVoice);
  EXPECT_EQ(v.wheel[kSynthUpdatePitch].slot, kSynthNotScheduled);
  EXPECT_EQ(v.wheel[kSynthUpdateVolume].slot, kSynthNotScheduled);
  EXPECT_EQ(v.controllersChanged, 0);
  // The change mark is spent, but all 13 routing bits are left set, so a later update does not
  // take old controller values for current ones.
  EXPECT_EQ(v.routingDirty, 0x1FFF);
}

}  // namespace
