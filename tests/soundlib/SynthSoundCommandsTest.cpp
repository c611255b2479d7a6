// The sound commands of the macro language run on a started voice: the
// sample start, pitch, volume, pan, envelopes and routing.
#include "soundlib/SynthSoundCommands.h"

#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthRouting.h"
#include "tests/soundlib/SynthCoreSupport.h"

namespace synthtest {
namespace {

// The glide hook installed in SetUp is a lambda without captures and can't reach a fixture member,
// so it counts here. The count outlives a test and has to be zeroed before use.
u32 g_glideStarts = 0;

// Tests park a voice in macro 1, pass single commands to Exec and read the result from the
// SynthVoice or from the DSP voice with the same index. Commands on one voice build on each other,
// so their order inside a test matters.
class SynthSoundCommandsTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    // The DSP voices are global; clearing them keeps change bits and sample ids of an earlier test
    // out of the checks.
    for (SynthDSPVoice& r : gSynthDSPVoices) r = SynthDSPVoice{};
    gSynthHooks.macroSoundCommand = SynthExecuteSoundCommand;
    gSynthHooks.setGlideStart = [](SynthVoice*) { ++g_glideStarts; };
    g_glideStarts = 0;
    // The macro just waits, so a started voice stays alive and runs no commands of its own that
    // could disturb the checked fields.
    Macro(1, {WaitForever()});
  }
  // A song voice on channel 2 of set 0, after its first step.
  SynthVoice* Song() {
    SynthVoice* v = VoiceOf(StartSong(1, 2));
    Step();
    return v;
  }
  SynthVoice* Effect() {
    SynthVoice* v = VoiceOf(StartEffect(1));
    Step();
    return v;
  }
  void Table(u16 id, std::vector<u8> bytes) {
    // The bytes move into a member before registration, so the pointer handed over stays valid for
    // the whole test. When tables_ grows, its inner vectors are moved and keep their heap buffers,
    // so earlier tables don't change address.
    tables_.push_back(std::move(bytes));
    ASSERT_EQ(SynthRegisterTable(id, tables_.back().data(), static_cast<u32>(tables_.back().size())), 1u);
  }
  // Sample 7: 1000 samples at 32000 Hz, root key 60.
  void Sample() {
    // There is room for two 32-byte entries: the first describes sample 7, the second holds 0xFFFF
    // in place of an id. The word at 12 has the key in its top byte above the rate; the word at 16
    // has the length in its low 24 bits.
    directory_.assign(64, 0);
    SynthWrite16(&directory_[0], 7);
    SynthWrite32(&directory_[8], 0x2000);
    SynthWrite32(&directory_[12], 60u << 24 | 32000);
    SynthWrite32(&directory_[16], 3u << 24 | 1000);
    SynthWrite16(&directory_[32], 0xFFFF);
    ASSERT_EQ(SynthRegisterSampleDirectory(directory_.data(), 64, nullptr, 0), 1u);
    SynthWrite16(&directory_[2], 1);
  }
  static SynthDSPVoice& Dsp(const SynthVoice* v) { return gSynthDSPVoices[SynthVoiceIndex(v)]; }
  // Packs the low bytesEach bytes of each word, lowest first: 0x100 with a size of 2 becomes 00
  // 01.
  static std::vector<u8> LE(std::initializer_list<u32> words, u32 bytesEach) {
    std::vector<u8> out;
    for (u32 w : words) {
      for (u32 i = 0; i < bytesEach; ++i) out.push_back(static_cast<u8>(w >> (8 * i)));
    }
    return out;
  }
  // The 20-byte decibel form.
  static std::vector<u8> DecibelForm(u32 attack, u32 decay, u16 sustain, u16 release, u32 velocity, u32 key) {
    // Attack and decay fill bytes 0-7, sustain and release bytes 8-11, velocity and key bytes
    // 12-19.
    std::vector<u8> out = LE({attack, decay}, 4);
    for (u8 b : LE({sustain, release}, 2)) out.push_back(b);
    for (u8 b : LE({velocity, key}, 4)) out.push_back(b);
    return out;
  }

 private:
  std::vector<std::vector<u8>> tables_;
  std::vector<u8> directory_;
};

TEST_F(SynthSoundCommandsTest, StartSampleOffsetsByMode) {
  Sample();
  const struct {
    u8 mode;
    u32 offset;
    // Mode 0 takes the offset as it is. With start volume 100, mode 1 scales it by 27/127 (254
    // gives 54) and mode 2 by 100/127 (254 gives 200). The result stops at the last sample: 1270
    // scales to 1000 and ends as 999. Mode 3 gives 0.
    u32 expected;
  } cases[] = {{0, 300, 300}, {1, 254, 54}, {2, 254, 200}, {0, 5000, 999}, {2, 1270, 999}, {3, 300, 0}};
  for (const auto& c : cases) {
    SynthVoice* v = Effect();  // start volume 100
    // Cleared after the voice start, so that the log holds just what the command schedules.
    g_log.scheduledState.clear();
    Exec(v, Cmd(0x10).B(0, c.mode).H(1, 7).H(4, static_cast<u16>(c.offset >> 16)).H(6, static_cast<u16>(c.offset)));
    const SynthDSPVoice& r = Dsp(v);
    EXPECT_EQ(r.sample.reserved, c.expected) << int{c.mode} << " " << c.offset;
    EXPECT_EQ(r.sampleId, 7);
    EXPECT_EQ(r.owner, v->id);
    EXPECT_EQ(r.envelope.sustain, 32767);  // reset: no envelope command ran
    EXPECT_EQ(v->sampleWord, 60u << 24 | 32000);
    EXPECT_NE(v->flagsLow & kSynthSampleStartPending, 0u);
    EXPECT_EQ(g_log.scheduledState, std::vector<u8>{SynthVoiceIndex(v)});
    SynthKillVoice(SynthVoiceIndex(v));
  }
  SynthVoice* v = Effect();
  Exec(v, Cmd(0x10).H(1, 8));  // not registered
  EXPECT_EQ(Dsp(v).sampleId, 0);
  EXPECT_EQ(v->flagsLow & kSynthSampleStartPending, 0u);
  Exec(v, Cmd(0x11));
  EXPECT_NE(Dsp(v).changes[0] & kSynthDSPStop, 0u);
}

TEST_F(SynthSoundCommandsTest, PitchDepthsAndVibrato) {
  SynthVoice* v = Effect();
  const struct {
    s8 semitones, cents;
    // Depths are in 1/256 semitone. The cents follow the sign of the semitones, so -1 and 50 give
    // -1.5 * 256 = -384; with 0 semitones the cents keep their own sign.
    s16 depth;
  } depths[] = {{-1, 50, -384}, {1, 50, 384}, {0, -50, -128}, {2, 0, 512}};
  for (const auto& d : depths) {
    Exec(v, Cmd(0x22).B(2, static_cast<u8>(d.semitones)).B(1, static_cast<u8>(d.cents)));
    EXPECT_EQ(v->vibratoModulationDepth, d.depth) << int{d.semitones} << " " << int{d.cents};
  }
  const struct {
    s8 semitones, cents;
    u8 depthSemitones, depthCents;
    // Here the two signed parts are added: 1 and -50 make half a semitone. A negative sum is
    // stored as its magnitude and the vibrato starts half a period in, so -1 and -50 give 1 and 50
    // with phase 20 * 256 of 40 * 256.
    bool halfPhase;
  } vibratos[] = {{1, -50, 0, 50, false}, {-1, -50, 1, 50, true}, {0, -50, 0, 50, true}, {2, 30, 2, 30, false}};
  for (const auto& c : vibratos) {
    Exec(v, Cmd(0x1C).B(2, static_cast<u8>(c.semitones)).B(1, static_cast<u8>(c.cents)).B(0, 1).H(4, 40).B(6, 1));
    EXPECT_EQ(v->vibratoSemitones, c.depthSemitones) << int{c.semitones} << " " << int{c.cents};
    EXPECT_EQ(v->vibratoCents, c.depthCents) << int{c.semitones} << " " << int{c.cents};
    EXPECT_EQ(v->vibratoPhase, c.halfPhase ? 20u * 256 : 0u);
    EXPECT_EQ(v->vibratoPeriod, 40u * 256);
    EXPECT_NE(v->flagsLow & kSynthVibratoByModulation, 0u);
  }
  Exec(v, Cmd(0x1C));  // off, and the modulation bit goes too
  EXPECT_EQ(v->vibratoPeriod, 0u);
  EXPECT_EQ(v->flagsLow & kSynthVibratoByModulation, 0u);

  // A sweep, then a plain wait with the command's time.
  EXPECT_TRUE(Exec(v, Cmd(0x1E).H(0, static_cast<u16>(-32000)).B(2, 3).H(4, 10).B(6, 1)));
  EXPECT_EQ(v->sweep[1].step, -(4096 << 16));
  EXPECT_EQ(v->sweep[1].timeLeft, 3 << 16);
  EXPECT_EQ(v->waitDeadline, gSynthMacro.clock + 10 * 256);
}

TEST_F(SynthSoundCommandsTest, PortamentoSwitches) {
  const struct {
    u8 stored;  // controller 65 as stored (7 bits)
    u8 sw;
    bool glide;
    // Switch 2 follows the controller: 63 is below the middle and gives no glide, 64 starts one.
    // Switch 1 forces it on and 0 off. Afterwards the controller reads fully on or fully off,
    // whatever was stored.
    u16 controllerAfter;
  } cases[] = {{63, 2, false, 0}, {64, 2, true, 16383}, {0, 1, true, 16383}, {127, 0, false, 0}, {0, 3, false, 0}};
  for (const auto& c : cases) {
    SynthVoice* v = Song();
    g_glideStarts = 0;
    SynthSetChannelController(65, 2, 0, c.stored);
    Exec(v, Cmd(0x1B).B(1, 1).B(2, c.sw).H(4, 30).B(6, 1));
    EXPECT_EQ((v->flagsLow & kSynthGlideActive) != 0, c.glide) << int{c.stored} << " " << int{c.sw};
    EXPECT_EQ(g_glideStarts, c.glide ? 1u : 0u);
    EXPECT_EQ(SynthGetChannelController(65, 2, 0), c.controllerAfter);
    EXPECT_EQ(v->glideTime, 30u * 256);
    EXPECT_EQ(v->portamentoMode, 1);
    // In the rows without a glide this is the first start, in the others it must add nothing, so
    // the count is 1 either way.
    Exec(v, Cmd(0x1B).B(2, 1));  // already gliding: no second start
    EXPECT_EQ(g_glideStarts, 1u);
    SynthKillVoice(SynthVoiceIndex(v));
  }
}

TEST_F(SynthSoundCommandsTest, VolumeScalesFadesAndCurves) {
  std::vector<u8> inverse(128);
  // An inverting curve makes a skipped lookup visible: 100 becomes 27.
  for (u32 i = 0; i < 128; ++i) inverse[i] = static_cast<u8>(127 - i);
  Table(9, inverse);
  Table(10, std::vector<u8>(100, 5));  // too short for a curve
  SynthVoice* v = Effect();
  const u32 half = 0x8000;
  const struct {
    const char* what;
    u32 volume;
    Cmd command;
    // Volumes have 16 fraction bits. Bytes 7 and 0 together name the curve table, and 0xFF in both
    // means none. Between two points the curve is interpolated, so 100.5 gives 26.5. For command
    // 0x21 a factor of 4096 is one: 2048 halves 64 to 32, and 16384 would give 256, which stops at
    // 127.
    u32 expected;
  } cases[] = {
      {"scale 127 unchanged", 90u << 16 | half, Cmd(0x0D).B(2, 127).B(7, 0xFF).B(0, 0xFF), 90u << 16 | half},
      {"add stops at 127", 90u << 16, Cmd(0x0D).B(2, 127).B(1, 200).B(7, 0xFF).B(0, 0xFF), 127u << 16},
      {"from the start volume", 10u << 16, Cmd(0x0D).B(2, 127).B(6, 1).B(7, 0xFF).B(0, 0xFF), 100u << 16},
      {"curve interpolates", 100u << 16 | half, Cmd(0x0D).B(2, 127).B(7, 0).B(0, 9), (27u << 16) - half},
      {"curve at 127", 127u << 16, Cmd(0x0D).B(2, 127).B(7, 0).B(0, 9), 0},
      {"short curve skipped", 50u << 16, Cmd(0x0D).B(2, 127).B(7, 0).B(0, 10), 50u << 16},
      {"missing curve skipped", 50u << 16, Cmd(0x0D).B(2, 127).B(7, 0).B(0, 11), 50u << 16},
      {"scale 16 by a half", 64u << 16, Cmd(0x21).H(1, 2048), 32u << 16},
      {"scale 16 clamps", 64u << 16, Cmd(0x21).H(1, 16384), 127u << 16},
  };
  for (const auto& c : cases) {
    v->volume = c.volume;
    // Cleared for each row, since the command has to request an update even when the volume comes
    // out unchanged.
    v->flagsHigh &= ~kSynthVolumeUpdatePending;
    Exec(v, c.command);
    EXPECT_EQ(v->volume, c.expected) << c.what;
    EXPECT_NE(v->flagsHigh & kSynthVolumeUpdatePending, 0u) << c.what;
  }

  v->volume = 100u << 16;
  // A scale of 64 means 64/128, so the target is 50; the drop of 50 over 100 steps is half a unit
  // per step.
  Exec(v, Cmd(0x0F).B(2, 64).B(7, 0xFF).B(0, 0xFF).H(4, 100).B(6, 1));
  EXPECT_EQ(v->fading, 1);
  EXPECT_EQ(v->fadeStart, 100u << 16);
  EXPECT_EQ(v->fadeTarget, 50u << 16);
  EXPECT_EQ(v->fadeSteps, 100u);
  EXPECT_EQ(v->fadeStep, -(50 << 16) / 100);
  Exec(v, Cmd(0x14).B(2, 128).B(7, 0).B(0, 9));  // fade in to the curve of 100, at once
  EXPECT_EQ(v->volume, 0u);
  EXPECT_EQ(v->fadeStart, 0u);
  EXPECT_EQ(v->fadeTarget, 27u << 16);
  EXPECT_EQ(v->fadeSteps, 1u);
}

TEST_F(SynthSoundCommandsTest, PanSpanAndMixSettings) {
  SynthVoice* v = Effect();
  v->key = 72;
  // The pan is byte 0 plus the key's distance from byte 1, times byte 2 over 128: 64 + 12 * 32 /
  // 128 = 67. The next two commands overshoot to 191 and to about -28 and are held at 127 and 0.
  Exec(v, Cmd(0x0B).B(0, 64).B(1, 60).B(2, 32));
  EXPECT_EQ(v->pan, 67u << 16);
  EXPECT_EQ(v->panTarget, 67u << 16);
  Exec(v, Cmd(0x0B).B(0, 120).B(1, 0).B(2, 127));
  EXPECT_EQ(v->pan, 127u << 16);
  Exec(v, Cmd(0x0B).B(0, 0).B(1, 100).B(2, 127));
  EXPECT_EQ(v->pan, 0u);

  // Byte 7 is a signed width, not a target: 20 - 10 = 10, reached in 5 steps of -2.
  Exec(v, Cmd(0x0E).B(2, 20).B(7, static_cast<u8>(-10)).H(0, 5));
  EXPECT_EQ(v->pan, 20u << 16);
  EXPECT_EQ(v->panTarget, 10u << 16);
  EXPECT_EQ(v->panStep, -(2 << 16));
  EXPECT_EQ(v->panTime, 5u);
  Exec(v, Cmd(0x15).B(2, 0).B(7, 30));
  EXPECT_EQ(v->spanTarget, 30u << 16);
  EXPECT_EQ(v->spanStep, 30 << 16);  // no time: the whole width

  // Mode value 2 is kept, while 3 falls back to 0.
  Exec(v, Cmd(0x5A).B(2, 2).B(1, 3));
  EXPECT_EQ(Dsp(v).modeA, 2);
  EXPECT_EQ(Dsp(v).modeB, 0);
  EXPECT_NE(v->flagsHigh & kSynthModesSet, 0u);
  // A nonzero byte 2 is stored as 1, and byte 1 is inverted: 0 switches the delay off.
  Exec(v, Cmd(0x58).B(2, 5).B(1, 0));
  EXPECT_EQ(v->panLaw, 1);
  EXPECT_EQ(v->delayOff, 1);

  Exec(v, Cmd(0x50).B(2, 1).H(0, 200).H(6, 50));
  EXPECT_EQ(v->lfo[1].period, 200u);
  EXPECT_EQ(v->lfo[1].phase, 0u);  // not running before: phase kept
  Exec(v, Cmd(0x50).B(2, 1).H(0, 300).H(6, 50));
  EXPECT_EQ(v->lfo[1].phase, 50u);
  Exec(v, Cmd(0x50).B(2, 2).H(0, 300));  // no third oscillator
  EXPECT_EQ(v->lfo[0].period, 0u);
}

TEST_F(SynthSoundCommandsTest, EnvelopesFromTablesAndControllers) {
  // Table 20 is the 8-byte form, whose sustain is multiplied by 8 (0x100 becomes 0x800). Table 21
  // is the 20-byte form with times in timecents and 16 fraction bits: 78643200 is 1200, one octave
  // above 1000 ms, hence 2000. Tables 22 and 23 are too short for either form.
  Table(20, LE({10, 20, 0x100, 30}, 2));
  Table(21, DecibelForm(0, 78643200, 4096, 40, 78643200, 0x80000000u));
  Table(22, std::vector<u8>(6, 0));
  Table(23, std::vector<u8>(19, 0));
  SynthVoice* v = Song();  // start volume 100, key 60

  Exec(v, Cmd(0x0C).H(1, 22));  // short: missing
  Exec(v, Cmd(0x0C).B(0, 1).H(1, 23));
  EXPECT_EQ(v->flagsLow & kSynthEnvelopeSet, 0u);
  EXPECT_EQ(Dsp(v).changes[0] & kSynthDSPEnvelope, 0u);

  Exec(v, Cmd(0x0C).H(1, 20));
  // A reference, so the later checks read the live envelope after each further command.
  const SynthDSPEnvelope& e = Dsp(v).envelope;
  EXPECT_EQ(e.mode, 0);
  EXPECT_EQ(e.attack, 10u);
  EXPECT_EQ(e.decay, 20u);
  EXPECT_EQ(e.sustain, 0x800);
  EXPECT_EQ(e.release, 30u);
  EXPECT_NE(v->flagsLow & kSynthEnvelopeSet, 0u);

  Exec(v, Cmd(0x0C).B(0, 1).H(1, 21));
  EXPECT_EQ(e.mode, 1);
  // The velocity word is scaled by 100/128 and added to an attack of 0 timecents.
  EXPECT_EQ(e.attack, SynthTimecentsToMs(static_cast<s32>(100.0f / 128.0f * 78643200.0f)));
  EXPECT_EQ(e.decay, 2000u);
  EXPECT_EQ(e.sustain, 193);
  EXPECT_EQ(e.release, 40u);

  // The depth is 2.5 semitones in 1/256 steps, 640. This envelope runs in the voice itself, not in
  // the DSP envelope.
  Exec(v, Cmd(0x20).H(1, 21).B(7, 2).B(6, 50));
  EXPECT_EQ(v->pitchEnvelopeDepth, 640);
  EXPECT_EQ(v->pitchEnvelope.mode, kSynthEnvelopeDecibel);
  EXPECT_EQ(v->pitchEnvelope.phase, kSynthEnvelopeAttack);
  EXPECT_EQ(v->pitchEnvelope.decay, 2000u);
  EXPECT_EQ(v->pitchEnvelope.sustain, 193);
  EXPECT_NE(v->flagsHigh & kSynthPitchEnvelopeRunning, 0u);

  const struct {
    u16 value;  // all four controllers (14-bit)
    u16 sustainValue;
    u32 time;
    u16 sustain;
  } cases[] = {{0, 0, 0, 0}, {0, 16383, 0, 193}, {43 << 7, 0, 1000, 0}, {16383, 16383, 180000, 193}};
  for (const auto& c : cases) {
    // Controllers 21, 22 and 24 carry the times and 23 the sustain, so the second row can raise
    // the sustain alone.
    for (u8 controller : {21, 22, 24}) SynthSetChannelController14(controller, 2, 0, c.value);
    SynthSetChannelController14(23, 2, 0, c.sustainValue);
    Exec(v, Cmd(0x16).B(2, 21).B(1, 22).B(0, 23).B(7, 24));
    // Times are compared by their low 16 bits: 180000 leaves 48928.
    EXPECT_EQ(e.attack, c.time & 0xFFFF) << c.value;
    EXPECT_EQ(e.decay, c.time & 0xFFFF) << c.value;
    EXPECT_EQ(e.release, c.time & 0xFFFF) << c.value;
    EXPECT_EQ(e.sustain, c.sustain) << c.value;
  }
}

TEST_F(SynthSoundCommandsTest, RoutingReplacesTheDefaultThenAdds) {
  SynthVoice* v = Song();
  ASSERT_EQ(v->routing[kSynthRouteVolume].count, 2);
  v->routingDirty = 0;
  const Cmd add = Cmd(0x40).B(2, 1).H(0, 50).B(5, 100).B(7, 1);
  Exec(v, add);
  const SynthRouting& volume = v->routing[kSynthRouteVolume];
  EXPECT_EQ(volume.count, 1);
  EXPECT_EQ(volume.entries[0].controller, 1);
  EXPECT_EQ(volume.entries[0].mode, 0);                // the first use always sets
  EXPECT_EQ(volume.entries[0].scale, 0x8000u + 256u);  // 50 percent and 100/256
  EXPECT_EQ(v->routingDirty, 1);
  // The first command replaced both default entries with one. Repeating it appends until the list
  // holds four; the last repeat changes nothing.
  for (u8 expected : {2, 3, 4, 4}) {
    Exec(v, add);
    EXPECT_EQ(volume.count, expected);
  }
  EXPECT_EQ(volume.entries[1].mode, 1);

  Exec(v, Cmd(0x44).B(2, 3).B(6, 1).H(0, static_cast<u16>(-100)).B(7, 2));  // variable source
  const SynthRouting& pedal = v->routing[kSynthRouteSustain];
  EXPECT_EQ(pedal.count, 1);
  // The requested mode 2 gives way to 0 on first use, and the variable source adds 16.
  EXPECT_EQ(pedal.entries[0].mode, 16);
  EXPECT_EQ(pedal.entries[0].controller, 3);
  EXPECT_EQ(pedal.entries[0].scale, static_cast<u32>(-0x10000));
  EXPECT_NE(v->flagsLow & (1u << 25), 0u);

  // Zeroed first, so the exact comparison shows the bits of this one command.
  gSynthControllers.dirty[0][2] = 0;
  Exec(v, Cmd(0x4E).B(4, 1).B(2, 7).H(0, 100));
  EXPECT_EQ(gSynthControllers.studioRouting[1][0][1].count, 1);
  EXPECT_EQ(gSynthControllers.dirty[0][2], kSynthAuxAllDirty | 1u << 5);
  gSynthControllers.dirty[0][2] = 0;
  Exec(v, Cmd(0x4D).B(4, 4).B(2, 7).H(0, 100));  // only four lists
  EXPECT_EQ(gSynthControllers.dirty[0][2], 0u);
}

}  // namespace
}  // namespace synthtest
