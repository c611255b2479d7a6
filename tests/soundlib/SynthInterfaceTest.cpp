// The library's entry points, end to end on the host audio devices.
#include "soundlib/Synth.h"
#include "soundlib/SynthController.h"
#include "soundlib/SynthGains.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Effect 0 loops a sample until key-off, then releases it; effect 1 is a
// layer of two such voices.
const char* const kInterfaceProject = R"(
group 1 effect
  macros 1
  samples 10
  layers 2
  effect 0 Loop 1 limit=8
  effect 1 Pair layer:2 limit=8
macro 1
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x12
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
layer 2
  entry 1
  entry 1 transpose=12
sample 10 format=2 rate=32000 key=60 wave=sine frequency=1000 amplitude=8000 length=3200 loop=0:3200
)";

class SynthInterfaceTest : public SynthMixerFixture {
 protected:
  void StartLibrary() {
    project_ = new Project(Generate(kInterfaceProject));
    StartMixer();
    ASSERT_EQ(project_->Push(1), 1u);
    SynthSetMasterVolume(127, 0, 255);
    SynthSetOutputMode(1);
  }
  void TearDown() override {
    delete project_;
    SynthMixerFixture::TearDown();
  }
  static u8 VoiceOf(u32 handle) { return static_cast<u8>(SynthLookupHandle(handle) & 0x3F); }
  Project* project_ = nullptr;
};

TEST_F(SynthInterfaceTest, BeforeStartUpNothingStarts) {
  EXPECT_EQ(SynthStartEffect(0, 127, 63, 0), kSynthNoHandle);
  EXPECT_EQ(SynthStopEffect(0), 0u);
  EXPECT_EQ(SynthSetController(0, 7, 1), 0u);
  EXPECT_EQ(SynthCheckEffect(0), kSynthNoHandle);
  EXPECT_EQ(SynthCountActiveVoices(), 0u);
}

TEST_F(SynthInterfaceTest, ControllersAsTheEngineWritesThem) {
  StartLibrary();
  const u32 handle = SynthStartEffect(0, 127, 63, 0);
  ASSERT_NE(handle, kSynthNoHandle);
  EXPECT_EQ(SynthCheckEffect(handle), handle);
  EXPECT_EQ(SynthCountActiveVoices(), 1u);
  HostAudioStepBlocks(2);
  const u8 i = VoiceOf(handle);
  const SynthDSPVoice& r = gSynthDSPVoices[i];
  ASSERT_EQ(r.state, kSynthDSPPlaying);
  EXPECT_EQ(r.pitch[r.pitchSent] / 16, 4096u);

  // Volume 64, pan hard left, pitch scale 16383.
  EXPECT_EQ(SynthSetController(handle, 7, 64), 1u);
  EXPECT_EQ(SynthSetController(handle, 10, 0), 1u);
  EXPECT_EQ(SynthSetController14(handle, 132, 16383), 1u);
  HostAudioStepBlocks(4);                       // the next pitch and volume updates
  EXPECT_EQ(r.pitch[r.pitchSent] / 16, 8191u);  // 4096 x 16383 / 8192
  // R = (64 x 128) x (127 x 128) >> 14; the level of curve L at 127 R / 16383;
  // pan 0 puts it all on the left.
  const f32 x = 127.0f * static_cast<f32>((8192 * 16256) >> 14) / 16383.0f;
  const u32 k = static_cast<u32>(x);
  const f32 level = SynthLevelCurveL[k] + (SynthLevelCurveL[k + 1] - SynthLevelCurveL[k]) * (x - k);
  EXPECT_NEAR(r.gains[0][0], level * 32767.0f, 1.0f);
  EXPECT_EQ(r.gains[0][1], 0);
  EXPECT_EQ(gSynthVoices[i].panOut, 0u);

  // Stopped: the macro releases its sample and ends; the handle dies with it.
  EXPECT_EQ(SynthStopEffect(handle), 1u);
  EXPECT_EQ(SynthCheckEffect(handle), handle);  // still fading
  HostAudioStepBlocks(4);
  EXPECT_EQ(SynthCheckEffect(handle), kSynthNoHandle);
  EXPECT_EQ(SynthSetController(handle, 7, 64), 0u);
  EXPECT_EQ(SynthStopEffect(handle), 0u);
  EXPECT_EQ(SynthCountActiveVoices(), 0u);
}

TEST_F(SynthInterfaceTest, OutputModeFlagsPansOnlyWhenItChanges) {
  StartLibrary();
  const struct {
    u32 mode;
    u32 word;
    bool flags;
  } cases[] = {{1, 0, false},
               {0, kSynthOutputMono, true},
               {0, kSynthOutputMono, false},
               {2, kSynthOutputSurround, true},
               {3, kSynthOutputSurround, false},
               {1, 0, true}};
  for (const auto& c : cases) {
    for (SynthVoice& v : gSynthVoices) v.flagsHigh &= ~kSynthPanUpdatePending;
    SynthSetOutputMode(c.mode);
    EXPECT_EQ(gSynthMixer.outputMode, c.word) << c.mode;
    EXPECT_EQ((gSynthVoices[5].flagsHigh & kSynthPanUpdatePending) != 0, c.flags) << c.mode;
  }
}

TEST_F(SynthInterfaceTest, DeactivatingAStudioEndsTheVoicesChainedAfterItsOwn) {
  ResetDevices();
  project_ = new Project(Generate(kInterfaceProject));
  ASSERT_EQ(SynthInit(64, 0, 64, 2, 0, 0x800000), 0);
  HostAudioRunPending();
  ASSERT_EQ(project_->Push(1), 1u);
  SynthActivateStudio(1, 1, 0);
  EXPECT_EQ(gSynthMixer.studios[1].active, 1);
  EXPECT_EQ(gSynthMixer.auxChannel[1][0], 255);
  // Two pairs: in one the first voice plays on studio 1, in the other the
  // second.
  const u32 first = SynthStartEffect(1, 127, 64, 0);
  const u32 second = SynthStartEffect(1, 127, 64, 0);
  SynthVoice* a = &gSynthVoices[VoiceOf(first)];
  SynthVoice* b = &gSynthVoices[a->nextId & 0x3F];
  SynthVoice* c = &gSynthVoices[VoiceOf(second)];
  SynthVoice* d = &gSynthVoices[c->nextId & 0x3F];
  a->studio = 1;
  d->studio = 1;
  SynthDeactivateStudio(1);
  EXPECT_EQ(a->id, kSynthNoVoice);
  EXPECT_EQ(b->id, kSynthNoVoice);  // chained after a, on studio 0
  EXPECT_NE(c->id, kSynthNoVoice);  // chained before d: goes on
  EXPECT_EQ(d->id, kSynthNoVoice);
  EXPECT_EQ(gSynthMixer.studios[1].active, 0);
  EXPECT_EQ(SynthCheckEffect(second), second);
}

TEST_F(SynthInterfaceTest, StudioInputsThroughTheInterface) {
  StartLibrary();
  const u8 input[4] = {127, 127, 0, 0};
  EXPECT_EQ(SynthStudioAddInput(0, input), 1u);
  EXPECT_EQ(gSynthMixer.studios[0].inputCount, 1);
  EXPECT_EQ(SynthStudioRemoveInput(0, input), 1u);
  EXPECT_EQ(gSynthMixer.studios[0].inputCount, 0);
}

}  // namespace
