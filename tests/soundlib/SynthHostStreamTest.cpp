// Host stream slots: format-5 voices and the rings their host fills.
#include <utility>
#include <vector>

#include "soundlib/SynthHostStream.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Plays the host's side of a stream: a recording callback stands in for the code that fills the
// rings, and the tests check when it is called and with which stretches. The reasons it receives
// are 0 when a slot opens, 1 when the ring wants samples and 2 when the slot closes. The fixture
// starts the mixer but sets up no slots, so a test that needs one calls Install first. What the
// callback returns decides how far the write position moves.
std::vector<std::pair<u32, SynthHostRequest>> g_calls;
u32 g_fill = 0;  // what the fill reports; all offered when ~0

class SynthHostStreamTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    StartMixer();
    g_calls.clear();
    g_fill = ~0u;
  }
  // One slot of 1,400 samples and a callback that records its calls.
  static void Install() {
    gSynthHostStreams.count = 1;
    gSynthHostStreams.ringLength = 1400;
    // The request is copied into the log, since the pointer need not stay valid after the call.
    gSynthHostStreams.callback = [](u32 reason, SynthHostRequest* request) {
      g_calls.emplace_back(reason, *request);
      return g_fill == ~0u ? request->count + request->secondCount : g_fill;
    };
  }
};

TEST_F(SynthHostStreamTest, WithoutSlotsAFormat5VoiceIsDroppedAndKilled) {
  const char* const spec = R"(
group 1 effect
  macros 1
macro 1
  cmd 0x04 b2=1 b4b5=0xFFFF
)";
  const Project p(Generate(spec));
  ASSERT_EQ(p.Push(1), 1u);
  // Static because the capture-less handler must reach it, and cleared because it outlives the
  // test.
  static std::vector<u32> s_reasons;
  s_reasons.clear();
  gSynthMixer.eventHandler = [](u32 reason, u32 owner, SynthDSPVoice* record) {
    s_reasons.push_back(reason);
    // Passes the event on to the regular handler, which the checks on the freed voice below depend
    // on.
    return SynthDSPVoiceEvent(reason, owner, record);
  };
  const u32 handle = SynthStartMacro(1, 64, 255, 1, 60 | 0x80, 127, 64, 0, 0, 0, 0, 255, 1, 31, 0, 0);
  // The low six bits of the looked-up id are the voice index, 0 to 63.
  const u8 voice = static_cast<u8>(SynthLookupHandle(handle) & 0x3F);
  static const u8 s_info[40] = {};
  SynthSampleDescription d;
  d.format = 5;
  d.length = 1000;
  d.adpcmInfo = s_info;
  d.adpcmInfoBytes = sizeof s_info;
  SynthStartDSPVoice(voice, 3, &d, 1, 0, gSynthVoices[voice].id, 1, 1);
  SynthLinkDSPVoice(voice, 0);
  HostAudioStepBlocks(1);
  EXPECT_EQ(s_reasons, (std::vector<u32>{2, 1}));
  // The voice, its handle and its DSP voice must all be released. One left behind would keep the
  // voice occupied or let an old handle reach it.
  EXPECT_EQ(gSynthVoices[voice].id, kSynthNoVoice);
  EXPECT_EQ(SynthLookupHandle(handle), kSynthNoVoice);
  EXPECT_EQ(gSynthDSPVoices[voice].state, kSynthDSPFree);
}

TEST_F(SynthHostStreamTest, OpenAndClose) {
  EXPECT_EQ(SynthOpenHostStream(4), 0xFFFFFFFFu);  // no slot, no callback
  EXPECT_EQ(gSynthDSPVoices[4].words[1], 0u);
  Install();
  gSynthDSPVoices[4].sampleId = 77;
  gSynthDSPVoices[4].sample.format = 5;
  const u32 handle = SynthOpenHostStream(4);
  ASSERT_NE(handle, 0xFFFFFFFFu);
  // The handle holds the voice in its low byte and the slot id above it.
  EXPECT_EQ(handle & 0xFF, 4u);
  EXPECT_EQ(gSynthDSPVoices[4].words[0], SynthStreamBlockAddress(0));
  EXPECT_EQ(gSynthDSPVoices[4].words[1], 1400u);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].first, 0u);
  EXPECT_EQ(g_calls[0].second.sampleId, 77);
  EXPECT_EQ(g_calls[0].second.slotId, handle >> 8);
  EXPECT_EQ(SynthOpenHostStream(5), 0xFFFFFFFFu);  // the one slot is taken
  // Flipping bit 8 changes the slot id but keeps the voice, as a stale handle would.
  SynthCloseHostStream(handle ^ 0x100);            // another slot id: nothing
  EXPECT_EQ(g_calls.size(), 1u);
  SynthCloseHostStream(handle);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].first, 2u);
  EXPECT_EQ(gSynthHostStreams.voiceSlot[4], kSynthNoHostSlot);
  EXPECT_NE(SynthOpenHostStream(5), 0xFFFFFFFFu);
}

TEST_F(SynthHostStreamTest, FeedStretches) {
  Install();
  gSynthDSPVoices[4].sample.format = 5;
  ASSERT_NE(SynthOpenHostStream(4), 0xFFFFFFFFu);
  const struct {
    // Positions and counts are in samples, but offset is in bytes: 14 samples take 8 bytes, so
    // sample 700 is at 700 / 14 × 8 = 400.
    u32 write, play, fill;
    u32 offset, count, second, writeAfter;
  } cases[] = {
      {280, 280, ~0u, 0, 0, 0, 280},         // nothing to do: no call
      {0, 280, ~0u, 0, 280, 0, 280},         // up to the play position
      {700, 280, ~0u, 400, 700, 280, 280},   // to the end, then from the start
      {700, 0, ~0u, 400, 700, 0, 0},         // to the end exactly
      {700, 280, 100, 400, 700, 280, 800},   // fewer written
      {700, 280, 5000, 400, 700, 280, 280},  // more than offered counts as all
  };
  for (const auto& c : cases) {
    g_calls.clear();
    g_fill = c.fill;
    // Set by hand so that no case depends on where the last one left off.
    gSynthHostStreams.slots[0].write = c.write;
    SynthFeedHostStream(0, c.play);
    if (c.count == 0) {
      EXPECT_TRUE(g_calls.empty());
    } else {
      ASSERT_EQ(g_calls.size(), 1u) << c.write << " " << c.play;
      EXPECT_EQ(g_calls[0].first, 1u);
      EXPECT_EQ(g_calls[0].second.offset, c.offset) << c.write << " " << c.play;
      EXPECT_EQ(g_calls[0].second.count, c.count) << c.write << " " << c.play;
      EXPECT_EQ(g_calls[0].second.secondCount, c.second) << c.write << " " << c.play;
    }
    // The write position wraps at 1400: 700 + 980 = 1680 becomes 280, while a fill of 100 gives
    // 800. A fill of 5000 is cut to the 980 offered.
    EXPECT_EQ(gSynthHostStreams.slots[0].write, c.writeAfter) << c.write << " " << c.play;
  }
}

}  // namespace
