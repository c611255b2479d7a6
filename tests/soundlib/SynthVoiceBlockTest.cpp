// The DSP voice blocks, their update lists and the studio click residue.
#include <utility>
#include <vector>

#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Expected addresses are in the unit of each format: nibbles (2 x kA) for ADPCM, 16-bit words (kA
// / 2) for PCM16 and bytes (kA) for PCM8.
constexpr u32 kA = 0x10000;                 // the sample's audio-RAM byte address
std::vector<std::pair<u32, u32>> g_events;  // reason, owner

// An ADPCM information record with the contexts of frames 0 to 2.
struct Info {
  // A 40-byte head, then 6 bytes for each frame. The last byte of each frame's context stays 0.
  u8 bytes[40 + 3 * 6] = {};
  Info() {
    bytes[2] = 0x23;                  // first predictor/scale
    bytes[3] = 0x45;                  // loop predictor/scale
    SynthWrite16(bytes + 4, 0x1111);  // loop history 2
    SynthWrite16(bytes + 6, 0x2222);  // loop history 1
    // Coefficient i is 100 + i, so the last of the 16 must turn up as 115 in the voice block.
    for (u32 i = 0; i < 16; ++i) SynthWrite16(bytes + 8 + 2 * i, static_cast<u16>(100 + i));
    for (u32 f = 0; f < 3; ++f) {
      SynthWrite16(bytes + 40 + 6 * f, static_cast<u16>(0x100 + f));  // history 2
      SynthWrite16(bytes + 42 + 6 * f, static_cast<u16>(0x200 + f));  // history 1
      bytes[44 + 6 * f] = static_cast<u8>(0x30 + f);
    }
  }
};
// Sample descriptions point into this record, so it has to outlive each voice started on it.
const Info g_info;

class SynthVoiceBlockTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    StartMixer();
    g_events.clear();
    gSynthMixer.eventHandler = [](u32 reason, u32 owner, SynthDSPVoice*) {
      g_events.emplace_back(reason, owner);
      return 0u;
    };
  }
  // Record i started on a sample at kA and linked into studio 0 in that
  // sub-frame, at pitch 1.0 with its default envelope.
  static SynthDSPVoice& Start(u8 i, u8 format, u32 length, u32 loopStart = 0, u32 loopLength = 0, u32 offset = 0,
                              u8 subFrame = 0) {
    SynthSampleDescription d;
    d.rateAndKey = 60u << 24 | 32000;
    d.address = kA;
    d.format = format;
    d.length = length;
    d.loopStart = loopStart;
    d.loopLength = loopLength;
    // The field named reserved carries the start offset in samples.
    d.reserved = offset;
    // Other formats get no information record here.
    if (format == 0 || format == 1) {
      d.adpcmInfo = g_info.bytes;
      d.adpcmInfoBytes = sizeof g_info.bytes;
    }
    // The start, the pitch and the link are all noted for the sub-frame in force, so it is set
    // before them and put back to 0 after.
    SynthSetSubFrame(subFrame);
    // The owner is 0x100 with the record number added, which makes an event traceable to its
    // voice: record 7 reports 0x107.
    SynthStartDSPVoice(i, 1, &d, 1, 0, 0x100u | i, 1, 1);
    SynthSetDSPVoicePitch(i, 4096);
    SynthLinkDSPVoice(i, 0);
    SynthSetSubFrame(0);
    return gSynthDSPVoices[i];
  }
  // Builds one frame for the voice. The number of update entries is handed out only when the
  // caller asks for it.
  static SynthPrepareResult Prepare(SynthDSPVoice& r, u32* entries = nullptr) {
    u32 n = 0;
    const SynthPrepareResult result = SynthPrepareDSPVoice(0, &r, &n);
    if (entries != nullptr) *entries = n;
    return result;
  }
  // The next frame: its changes cleared.
  static void NextFrame(SynthDSPVoice& r) {
    // Change bits left standing would be applied again in the next frame.
    for (u32& c : r.changes) c = 0;
  }
  static u16 W(const SynthDSPVoice& r, u32 index) { return SynthBlockWord(r.block, index); }
  static u32 W32(const SynthDSPVoice& r, u32 index) { return SynthBlockWord32(r.block, index); }
  // The update entries of sub-frame k.
  static std::vector<std::pair<u16, u16>> Entries(const SynthDSPVoice& r, u32 k) {
    // The entries of all sub-frames lie back to back in one list, so the counts of the earlier
    // sub-frames give the place where those of k begin.
    u32 first = 0;
    for (u32 i = 0; i < k; ++i) first += W(r, kSynthBlockUpdateCounts + i);
    std::vector<std::pair<u16, u16>> out;
    for (u32 e = first; e < first + W(r, kSynthBlockUpdateCounts + k); ++e) {
      // An entry is 4 bytes: the index of a block word, then the value to write there.
      out.emplace_back(SynthRead16(r.updateList + 4 * e), SynthRead16(r.updateList + 4 * e + 2));
    }
    return out;
  }
};

TEST_F(SynthVoiceBlockTest, AdpcmStartsOnAWholeFrame) {
  const struct Case {
    const char* what;
    u8 format;
    u32 offset;
    // A start inside the sample moves up to the next whole frame, whose nibble address is 16 x
    // frame + 2. Offset 15 lies past frame 1, so it becomes frame 2: sample 28, nibble 34.
    u32 current, position;
    // Format 0 takes the first predictor with empty histories, while format 1 takes the context
    // stored for its frame. Offset 29 needs frame 3, but the record ends after frame 2, so the
    // voice falls back to the sample's beginning.
    u16 predScale, history1, history2;
  } cases[] = {
      {"from the start", 0, 0, 2 * kA + 2, 0, 0x23, 0, 0},
      {"inside, offset 0: frame 0", 1, 0, 2 * kA + 2, 0, 0x30, 0x200, 0x100},
      {"offset 14: frame 1", 1, 14, 2 * kA + 18, 14, 0x31, 0x201, 0x101},
      {"offset 15: frame 2 (sample 28)", 1, 15, 2 * kA + 34, 28, 0x32, 0x202, 0x102},
      {"a context past the directory image: frame 0, first context", 1, 29, 2 * kA + 2, 0, 0x23, 0, 0},
  };
  for (const Case& c : cases) {
    SynthDSPVoice& r = Start(1, c.format, 1000, 0, 0, c.offset);
    ASSERT_EQ(Prepare(r), kSynthPrepareEmitted) << c.what;
    EXPECT_EQ(W32(r, kSynthBlockCurrent), c.current) << c.what;
    // At pitch 1.0 a frame of 5 ms uses 160 samples, counted from the rounded start.
    EXPECT_EQ(r.samplePosition, c.position + 160) << c.what;  // a frame played
    EXPECT_EQ(W(r, kSynthBlockPredScale), c.predScale) << c.what;
    EXPECT_EQ(W(r, kSynthBlockHistory1), c.history1) << c.what;
    EXPECT_EQ(W(r, kSynthBlockHistory2), c.history2) << c.what;
    EXPECT_EQ(W(r, kSynthBlockCoefficients + 15), 115) << c.what;
    EXPECT_EQ(W(r, kSynthBlockLoopPredScale), 0x45) << c.what;
    EXPECT_EQ(W(r, kSynthBlockFormat), 0) << c.what;
    // The next case starts the same record again, so it must leave the studio's list first.
    SynthUnlinkStudioVoice(&r);
  }
}

TEST_F(SynthVoiceBlockTest, LoopAndEndAddresses) {
  // After its end a one-shot voice goes on in this block, so it reads zeros and not whatever
  // follows the sample.
  const u32 zero = gSynthMixer.zeroBlock;
  const struct Case {
    const char* what;
    u8 format;
    u32 length, loopStart, loopLength;
    // A loop's end is its last sample, a one-shot's end lies one past it. For the ADPCM loop,
    // sample 20 is frame 1, sample 6: 16 + 2 + 6 = 24. The last looped sample, 119, is frame 8,
    // sample 7: 128 + 2 + 7 = 137.
    u32 start, end;
    u16 formatWord, sampleGain;
  } cases[] = {
      {"ADPCM loop", 0, 140, 20, 100, 2 * kA + 24, 2 * kA + 137, 0, 0},
      {"ADPCM one-shot: the zero block after the end", 0, 140, 0, 0, 2 * zero + 2, 2 * kA + 162, 0, 0},
      {"PCM16 loop", 2, 100, 10, 50, kA / 2 + 10, kA / 2 + 59, 10, 2048},
      {"PCM16 one-shot", 2, 100, 0, 0, zero / 2, kA / 2 + 100, 10, 2048},
      {"PCM8 loop", 3, 100, 10, 50, kA + 10, kA + 59, 25, 256},
      {"PCM8 one-shot", 3, 100, 0, 0, zero, kA + 100, 25, 256},
  };
  for (const Case& c : cases) {
    SynthDSPVoice& r = Start(2, c.format, c.length, c.loopStart, c.loopLength);
    ASSERT_EQ(Prepare(r), kSynthPrepareEmitted) << c.what;
    EXPECT_EQ(W(r, kSynthBlockLoopOn), c.loopLength > 0 ? 1 : 0) << c.what;
    EXPECT_EQ(W32(r, kSynthBlockLoopStart), c.start) << c.what;
    EXPECT_EQ(W32(r, kSynthBlockEnd), c.end) << c.what;
    EXPECT_EQ(W(r, kSynthBlockFormat), c.formatWord) << c.what;
    EXPECT_EQ(W(r, kSynthBlockSampleGain), c.sampleGain) << c.what;
    EXPECT_EQ(W(r, kSynthBlockStream), 0) << c.what;
    SynthUnlinkStudioVoice(&r);
  }
}

TEST_F(SynthVoiceBlockTest, GainRamps) {
  SynthDSPVoice& r = Start(3, 2, 10000, 0, 100);
  ASSERT_EQ(Prepare(r), kSynthPrepareEmitted);  // all gains 0
  EXPECT_EQ(W(r, kSynthBlockMixFlags), 0);

  // 0 to 100 without the set flag: +1 a sample for 3 ms, ended at sub-frame 3.
  NextFrame(r);
  r.gains[0][0] = 100;
  Prepare(r);
  EXPECT_EQ(static_cast<s16>(W(r, 10)), 1);
  // 3 ms are 96 samples at +1 each.
  EXPECT_EQ(r.sentGains[0][0], 96);
  // Word 10 is the step of the main left gain. Writing 0 there at sub-frame 3 is what ends the
  // ramp; otherwise it would run on to the end of the frame.
  EXPECT_EQ(Entries(r, 3), (std::vector<std::pair<u16, u16>>{{10, 0}}));
  EXPECT_NE(W(r, kSynthBlockMixFlags) & kSynthMixRamps, 0);
  // The 4 left over is below a ramp: no step.
  NextFrame(r);
  Prepare(r);
  EXPECT_EQ(W(r, 10), 0);
  // One step per sample over the shortest stretch, 1 ms, already moves the gain by 32, so the
  // remaining 4 are left alone.
  EXPECT_EQ(r.sentGains[0][0], 96);

  // Set to 32767: 204 a sample, reaching 32640 this frame.
  NextFrame(r);
  r.sentGains[0][0] = 0;
  r.gains[0][0] = 32767;
  r.changes[0] = kSynthDSPMainGains;
  Prepare(r);
  // 32767 / 160 is cut to 204, and 204 x 160 = 32640, so the target is not quite reached in this
  // frame.
  EXPECT_EQ(W(r, 10), 204);
  EXPECT_EQ(r.sentGains[0][0], 32640);

  // An aux A gain turns its bus on; falling back to 0 within 32 cuts it.
  NextFrame(r);
  r.gains[1][1] = 20;
  r.changes[0] = kSynthDSPAuxAGains;
  Prepare(r);
  EXPECT_NE(W(r, kSynthBlockMixFlags) & kSynthMixAuxA, 0);
  NextFrame(r);
  r.gains[1][1] = 0;
  Prepare(r);
  EXPECT_EQ(W(r, kSynthBlockMixFlags) & kSynthMixAuxA, 0);
  // No step is left in the aux A right word either: the gain is dropped at once, not ramped.
  EXPECT_EQ(W(r, 15), 0);
}

TEST_F(SynthVoiceBlockTest, ClickResidueFades) {
  const struct {
    s32 residue;
    // The step is a 160th of the residue, cut towards zero and held within 20 either way. A
    // residue of 1000 gives -6, and 1000 - 6 x 160 leaves 40; one below 160 gets no step and
    // stays.
    s16 step;
    s32 after;
  } cases[] = {{100, 0, 100}, {-159, 0, -159}, {5000, -20, 1800}, {-5000, 20, -1800}, {1000, -6, 40}, {-3200, 20, 0}};
  SynthStudioRecord& s = gSynthMixer.studios[0];
  for (const auto& c : cases) {
    s.residue[4] = c.residue;
    SynthRefreshStudioBlock(0);
    // Each channel takes 6 bytes in the studio block, a 32-bit value and a 16-bit step, so channel
    // 4 begins at byte 24.
    EXPECT_EQ(static_cast<s32>(SynthRead32(s.block + 24)), c.residue) << c.residue;
    EXPECT_EQ(static_cast<s16>(SynthRead16(s.block + 28)), c.step) << c.residue;
    EXPECT_EQ(s.residue[4], c.after) << c.residue;
  }
  // A cut voice adds its last output per used channel, clamped.
  SynthDSPVoice& r = Start(4, 2, 1000, 0, 100);
  Prepare(r);
  // The last outputs and the mix flags are put in by hand after the block has been built, as if
  // the voice had been sounding on main and aux A.
  for (u32 w = kSynthBlockLastOutput; w < kSynthBlockLastOutput + 9; ++w) SynthSetBlockWord(r.block, w, 1000);
  SynthSetBlockWord(r.block, kSynthBlockMixFlags, kSynthMixAuxA);
  s.residue[0] = 8388000;
  for (u32 g = 1; g < 9; ++g) s.residue[g] = 0;
  SynthAddClickResidue(0, &r);
  // 8388000 + 1000 would pass the largest signed 24-bit value, 8388607, and is held there.
  EXPECT_EQ(s.residue[0], 8388607);
  EXPECT_EQ(s.residue[1], 1000);  // main right
  EXPECT_EQ(s.residue[2], 0);     // no surround
  EXPECT_EQ(s.residue[3], 1000);  // aux A left
  EXPECT_EQ(s.residue[5], 0);
  EXPECT_EQ(s.residue[6], 0);  // aux B unused
  // Taking over the last output also switches the voice off in its block.
  EXPECT_EQ(W(r, kSynthBlockVoiceOn), 0);
}

TEST_F(SynthVoiceBlockTest, StartInALaterSubFrame) {
  SynthDSPVoice& r = Start(5, 2, 1000, 0, 100, 0, 3);
  Prepare(r);
  EXPECT_EQ(W(r, kSynthBlockVoiceOn), 0);
  EXPECT_EQ(W(r, kSynthBlockUpdateCounts + 3), 1);
  // Word 7 is the voice-on word: the voice is off as the frame begins, and the entry of sub-frame
  // 3 turns it on.
  EXPECT_EQ(Entries(r, 3), (std::vector<std::pair<u16, u16>>{{7, 1}}));
  EXPECT_EQ(W32(r, kSynthBlockPitch), 0x10000u);
}

TEST_F(SynthVoiceBlockTest, ABusyFrameStaysWithinTheUpdateList) {
  SynthDSPVoice& r = Start(6, 2, 100000, 0, 1000);
  r.envelope = SynthDSPEnvelope{1, 0, 40, 0, 0, 0};  // a decibel decay: its slope moves every ms
  r.changes[0] = kSynthDSPEnvelope;
  Prepare(r);
  NextFrame(r);
  r.changes[0] = kSynthDSPEnvelope;
  // Nine gains ramping in fine steps that end at sub-frames 1-4, and the
  // pitch changing every sub-frame.
  const u16 targets[9] = {40, 70, 100, 130, 40, 70, 100, 130, 40};
  for (u32 g = 0; g < 9; ++g) r.gains[g / 3][g % 3] = targets[g];
  SynthSetBlockWord(r.block, kSynthBlockMixFlags, kSynthMixAuxA | kSynthMixAuxB);
  // Sub-frame 0 is left out, so each pitch change falls after the frame has begun and needs
  // entries in the list.
  for (u32 k = 1; k < 5; ++k) {
    r.pitch[k] = 0x10000 + k * 0x1000;
    r.changes[k] = kSynthDSPPitch;
  }
  u32 entries = 0;
  Prepare(r, &entries);
  u32 counted = 0;
  for (u32 k = 0; k < 5; ++k) counted += W(r, kSynthBlockUpdateCounts + k);
  // The reported total has to agree with the counts in the block, as the entries are found by
  // adding those counts up.
  EXPECT_EQ(counted, entries);
  EXPECT_GE(entries, 20u);
  EXPECT_LE(entries, 26u);
  EXPECT_EQ(Entries(r, 4).front(), (std::pair<u16, u16>{14, 0}));  // aux A left: 130 ends at sub-frame 4
}

TEST_F(SynthVoiceBlockTest, EachEndIsReportedOnce) {
  const struct Case {
    const char* what;
    u8 format;
    SynthDSPEnvelope envelope;
    bool adpcmInfo;
    // The number of frames in which the voice must have ended.
    u32 frames;
    // The sample that runs out has only 100 samples, fewer than a frame's 160, yet its first frame
    // is still emitted and the end is reported afterwards.
    SynthPrepareResult first;
  } cases[] = {
      {"an envelope that ends in the frame", 2, {0, 0, 2, 0, 0, 0}, true, 3, kSynthPrepareEndedInFrame},
      {"an envelope that ends at its start", 2, {0, 0, 0, 0, 0, 0}, true, 3, kSynthPrepareEnded},
      {"a one-shot sample that runs out", 2, {0, 0, 0, 32767, 0, 0}, true, 3, kSynthPrepareEmitted},
      {"format 6: no decoder", 6, {0, 0, 0, 32767, 0, 0}, true, 2, kSynthPrepareEnded},
      {"ADPCM without its information record", 0, {0, 0, 0, 32767, 0, 0}, false, 2, kSynthPrepareEnded},
  };
  for (const Case& c : cases) {
    g_events.clear();
    SynthDSPVoice& r = Start(7, c.format, 100);
    r.envelope = c.envelope;
    if (!c.adpcmInfo) r.sample.adpcmInfo = nullptr;
    EXPECT_EQ(Prepare(r), c.first) << c.what;
    for (u32 f = 1; f < c.frames; ++f) {
      NextFrame(r);
      // An ended voice is free and is not prepared again. The frames go on without it, so a second
      // report would still show in the list.
      if (r.state != kSynthDSPFree) Prepare(r);
    }
    EXPECT_EQ(r.state, kSynthDSPFree) << c.what;
    // Exactly one event with the voice's owner, however it ended. The record is free again by
    // then, so the next case can start it without an unlink.
    EXPECT_EQ(g_events, (std::vector<std::pair<u32, u32>>{{0, 0x107}})) << c.what;
  }
}

}  // namespace
