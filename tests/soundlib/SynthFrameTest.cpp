// The audio frame's steps and the update wheel.
#include <string>
#include <vector>

#include "soundlib/SynthController.h"
#include "soundlib/SynthDSP.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Calls the audio frame by hand, or only the voice update step, and checks what ran, in what order
// and at which clock value. Each test starts the mixer before anything else. One test swaps the
// library's hooks for recorders that append to this shared list, each entry ending in the
// sub-frame current at the call. The wheel tests instead schedule a voice's update, advance the
// wheel step by step, and read a marker byte on the voice to see in which step its handler ran.
std::vector<std::string> g_steps;

class SynthFrameTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    g_steps.clear();
  }
  // Voice i runs nothing (no macro, no DSP voice): its handlers only take
  // the controllers-changed byte, which shows that they ran.
  static void MarkIdle(u8 i) { gSynthVoices[i].controllersChanged = 1; }
  static bool Ran(u8 i) { return gSynthVoices[i].controllersChanged == 0; }
  // One call advances the wheel by one slot, which is one millisecond or 256 clock ticks, so n
  // calls walk n slots.
  static void Steps(u32 n) {
    for (u32 k = 0; k < n; ++k) SynthUpdateVoices(kSynthTicksPerStep);
  }
};

TEST_F(SynthFrameTest, NothingRunsBeforeStartUpOrOutput) {
  StartMixer();
  const u64 clock = SynthVoiceClock;
  const u64 lists = HostDSPListCount();
  const size_t mails = HostDSPMailLog().size();

  gSynthConfig.initialised = 0;  // SynthInit has not finished
  SynthAudioFrame();
  EXPECT_EQ(SynthVoiceClock, clock);
  EXPECT_EQ(HostDSPMailLog().size(), mails);

  gSynthConfig.initialised = 1;
  gSynthConfig.voiceClock = 0;  // the output has not started
  SynthAudioFrame();
  EXPECT_EQ(SynthVoiceClock, clock);  // frozen
  gSynthConfig.voiceClock = 32;
  SynthAudioFrame();
  // A frame is five steps of 256 ticks, 1280 in all. The zero voiceClock above was enough to hold
  // the clock still.
  EXPECT_EQ(SynthVoiceClock, clock + 1280);
  HostAudioRunPending();
  EXPECT_GT(HostDSPListCount(), lists);
}

TEST_F(SynthFrameTest, TheBudgetsClockReadsLeaveDeterministicTimeAlone) {
  StartMixer();
  // A read that moved the clock would make a frame look a retrace late.
  const OSTime before = OSGetTime();
  for (int i = 0; i < 3072; ++i) SynthMicrosecondsSinceOutputDMA();
  EXPECT_EQ(OSGetTime(), before);
  HostAudioStepBlocks(1536);
  EXPECT_EQ(OSGetTime(), before);
}

TEST_F(SynthFrameTest, StepsRunInOrderWithTheirSubFrames) {
  StartMixer();
  auto record = [](const std::string& what) { g_steps.push_back(what + " " + std::to_string(SynthGetSubFrame())); };
  // Hooks are plain function pointers, so their lambdas cannot capture. They reach the recorder
  // through this static pointer instead.
  static void (*s_record)(const std::string&) = nullptr;
  s_record = record;
  gSynthHooks.buildCommandList = [](u32 block, u32 us) {
    s_record("list");
    // Forwards to the real builder, so the frame still has a command list to send.
    SynthBuildCommandList(block, us);
  };
  gSynthHooks.songUpdate = [](u32 ticks) {
    s_record("song " + std::to_string(ticks) + " clock " + std::to_string(SynthVoiceClock % 1280));
  };
  gSynthHooks.positionalUpdate = [] { s_record("positional"); };
  gSynthHooks.streamService = [] { s_record("streams"); };
  gSynthHooks.serviceHostStreams = [] { s_record("host streams"); };
  gSynthMixer.studios[0].auxACallback = [](u32 reason, SynthAuxBuffers* buffers, void*) {
    s_record("aux " + std::to_string(reason));
    // The buffer the DSP filled two frames ago.
    EXPECT_EQ(reinterpret_cast<u8*>(buffers->left), gSynthMixer.studios[0].auxABuffers[(SynthFrameOf3 + 2) % 3]);
    EXPECT_EQ(reinterpret_cast<u8*>(buffers->right) - reinterpret_cast<u8*>(buffers->left), 640);
  };
  gSynthDSPVoices[9].changes[3] = kSynthDSPPitch;
  const u8 of3 = SynthFrameOf3;
  const u8 parity = SynthFrameParity;
  SynthVoiceClock = 0;
  // A start value other than 0 shows which steps run before the frame resets the sub-frame: the
  // list and the aux callback still see 3, the first song update sees 0.
  SynthSetSubFrame(3);
  SynthAudioFrame();
  // Song update i sees clock 256 × i and sub-frame i, so the clock moves on only after each
  // update. The sub-frame is back at 0 for the work that follows the five steps.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"list 3", "aux 0 3", "song 256 clock 0 0", "song 256 clock 256 1",
                                               "song 256 clock 512 2", "song 256 clock 768 3", "song 256 clock 1024 4",
                                               "positional 0", "streams 0", "host streams 0"}));
  EXPECT_EQ(SynthFrameOf3, (of3 + 1) % 3);
  EXPECT_EQ(SynthFrameParity, parity ^ 1);
  // The change flagged for sub-frame 3 must be used up by the frame, or it would be applied again
  // in the next one.
  EXPECT_EQ(gSynthDSPVoices[9].changes[3], 0u);
  EXPECT_EQ(SynthVoiceClock, 1280u);
}

TEST_F(SynthFrameTest, NoAuxCallbackTouchesNoBuffer) {
  StartMixer();
  SynthStudioRecord& s = gSynthMixer.studios[0];
  // A non-zero pattern, so that clearing or mixing into the buffer would show.
  for (u8* buffer : s.auxABuffers) std::memset(buffer, 0x5A, kSynthStudioBufferBytes);
  SynthRunAuxCallbacks();
  for (u8* buffer : s.auxABuffers) EXPECT_EQ(buffer[0], 0x5A);
}

TEST_F(SynthFrameTest, WheelSlots) {
  StartMixer();
  const struct Case {
    const char* what;
    u32 kind;
    u32 firstDelayMs;
    s32 secondDelayMs;  // -1: scheduled once
    // The step in which the update must run, counted from 1: a delay of d ms runs in step d + 1.
    // The wheel has 32 slots, so 40 ms lands in slot 40 − 32 = 8 and runs in step 9.
    u32 runsAfterSteps;
  } cases[] = {
      {"a 40 ms delay wraps to 8 ms", kSynthUpdatePitch, 40, -1, 9},
      {"pitch: the same slot again stays", kSynthUpdatePitch, 3, 3, 4},
      {"volume: the same slot again stays", kSynthUpdateVolume, 3, 3, 4},
      {"pitch: another slot moves it", kSynthUpdatePitch, 3, 6, 7},
      {"volume: another slot moves it", kSynthUpdateVolume, 6, 2, 3},
      {"state: a pending node stays where it is", kSynthUpdateState, 3, 0, 4},
      {"state: even when asked later", kSynthUpdateState, 2, 9, 3},
      {"delay 0 runs in this step", kSynthUpdatePitch, 0, -1, 1},
  };
  for (const Case& c : cases) {
    // The cases can share one voice because each ends with its node run and off the wheel.
    const u8 v = 7;
    SynthScheduleVoice(v, c.kind, c.firstDelayMs * 256);
    if (c.secondDelayMs >= 0) SynthScheduleVoice(v, c.kind, static_cast<u32>(c.secondDelayMs) * 256);
    MarkIdle(v);
    Steps(c.runsAfterSteps - 1);
    EXPECT_FALSE(Ran(v)) << c.what;
    EXPECT_NE(gSynthVoices[v].wheel[c.kind].slot, kSynthNotScheduled) << c.what;
    Steps(1);
    EXPECT_TRUE(Ran(v)) << c.what;
    EXPECT_EQ(gSynthVoices[v].wheel[c.kind].slot, kSynthNotScheduled) << c.what;
  }
}

TEST_F(SynthFrameTest, DelayZeroIntoAWalkedListWaitsAFullTurn) {
  StartMixer();
  // Voice 3's state update links its DSP voice; the link schedules voice 5's
  // pitch update now, into the pitch list this step has already walked.
  gSynthHooks.linkStudioVoice = [](SynthDSPVoice*, u8) { SynthScheduleVoice(5, kSynthUpdatePitch, 0); };
  static const u8 s_macro[8] = {};
  gSynthVoices[3].macro = SynthMacroRef{s_macro, 8};
  // The pending start gives voice 3's state update a sample to start, which is what reaches the
  // link hook.
  gSynthVoices[3].flagsLow |= kSynthSampleStartPending;
  gSynthVoices[3].channel = kSynthNoChannel;
  SynthScheduleVoiceState(3);
  MarkIdle(5);
  Steps(1);
  EXPECT_NE(gSynthVoices[3].flagsLow & kSynthSampleStarted, 0u);
  EXPECT_FALSE(Ran(5));
  // These steps walk the other 31 slots. The next one, the 33rd in all, comes back to the slot
  // voice 5 was put in.
  Steps(31);
  EXPECT_FALSE(Ran(5));
  Steps(1);
  EXPECT_TRUE(Ran(5));
}

TEST_F(SynthFrameTest, ScheduleResetStampsBothClocks) {
  StartMixer();
  // A value wider than 32 bits, so a stamp cut to 32 bits would fail.
  SynthVoiceClock = 0x123456789ull;
  SynthScheduleVoiceReset(4);
  EXPECT_EQ(gSynthVoices[4].lastPitchUpdate, 0x123456789ull);
  EXPECT_EQ(gSynthVoices[4].lastVolumeUpdate, 0x123456789ull);
  EXPECT_EQ(gSynthVoices[4].wheel[kSynthUpdatePitch].slot, SynthUpdateWheel.current);
  EXPECT_EQ(gSynthVoices[4].wheel[kSynthUpdateVolume].slot, SynthUpdateWheel.current);
  EXPECT_EQ(gSynthVoices[4].wheel[kSynthUpdateState].slot, kSynthNotScheduled);
}

}  // namespace
