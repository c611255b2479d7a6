// Library start-up, the frame gate, the nested mask and the DSP's boot and
// mail, on the host audio devices in deterministic time.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "soundlib/SynthDSP.h"
#include "tests/soundlib/SynthTestSupport.h"

namespace {

using namespace synthtest;

// Starts the library on the host audio devices and checks the order of start-up, its failure
// paths, the nested interrupt mask, the DSP boot and the hand-over between output interrupts and
// DSP. Replaced hooks log their calls in this shared list, which is cleared before each test.
// Tests of running output call Start first and then let the devices work through pending
// interrupts. A frame runs from the output interrupt if the DSP is ready, and otherwise waits for
// the DSP's resume callback.
std::vector<std::string> g_initCalls;
void Record(const std::string& call) { g_initCalls.push_back(call); }

class SynthInitTest : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    g_initCalls.clear();
  }
  // The audio interface logs physical addresses, so the 0x80000000 base is taken off. A block is
  // 640 bytes, 160 stereo frames of 16-bit samples.
  u32 Block(u32 index) const { return HostMemAddress(gSynthOutput.ring + 640 * index) - 0x80000000u; }
};

TEST_F(SynthInitTest, StartsWithClampedLimitsAndCallsTheLaterLayersInOrder) {
  gSynthHooks.resetFrameDriver = [] { Record("frame driver"); };
  gSynthHooks.startMixerDSP = [](u8 voices, u8 studios, u32 flag) {
    Record("mixer dsp " + std::to_string(voices) + " " + std::to_string(studios) + " " + std::to_string(flag));
    // Returning false here would make SynthInit fail, as the next test shows.
    return true;
  };
  gSynthHooks.startSequencer = [] { Record("sequencer"); };
  gSynthHooks.startMixer = [](u32 rate, u8 voices) {
    Record("mixer " + std::to_string(rate) + " " + std::to_string(voices));
  };
  gSynthHooks.startStreams = [] { Record("streams"); };
  gSynthHooks.startHostStreams = [] { Record("host streams"); };
  gSynthHooks.resetEmitters = [](u32 flags) { Record("emitters " + std::to_string(flags)); };
  // Set beforehand to show that start-up clears it.
  gSynthConfig.suspended = 1;
  // The 200 voices are clamped to 64 and the 20 studios to 8, while the smaller voice limits pass
  // through unchanged.
  EXPECT_EQ(SynthInit(200, 3, 20, 20, 3, 0x800000), 0);
  EXPECT_EQ(gSynthConfig.maxVoices, 64);
  EXPECT_EQ(gSynthConfig.studios, 8);
  EXPECT_EQ(gSynthConfig.songVoiceLimit, 3);
  EXPECT_EQ(gSynthConfig.effectVoiceLimit, 20);
  EXPECT_EQ(gSynthConfig.voiceClock, 32u);
  EXPECT_EQ(gSynthConfig.suspended, 0);
  EXPECT_EQ(gSynthConfig.initialised, 1);
  EXPECT_EQ(g_initCalls, (std::vector<std::string>{"frame driver", "mixer dsp 64 8 1", "sequencer", "mixer 32000 64",
                                                   "streams", "host streams", "emitters 3"}));
  EXPECT_TRUE(InterruptsEnabled());
  EXPECT_EQ(gSynthMask.count, 0);
  EXPECT_EQ(gSynthDSP.task.initVector, 0x0010);
  EXPECT_EQ(gSynthDSP.task.resumeVector, 0x0030);
  EXPECT_EQ(gSynthDSP.task.iramLength, 6624u);
  EXPECT_EQ(gSynthDSP.task.dramLength, 8192u);
}

TEST_F(SynthInitTest, EachFailureReturnsMinusOneWithInterruptsRestored) {
  // Memory the audio interface cannot play from: outside main memory.
  alignas(32) static u8 s_outside[4096];
  const SynthAllocHooks none{nullptr, nullptr};
  const SynthAllocHooks outside{[](u32) -> void* { return s_outside; }, [](void*) {}};
  struct Case {
    const char* what;
    const SynthAllocHooks* hooks;
    // Index of the allocation that fails, counted from 0; -1 lets them all succeed.
    int failAlloc;
    bool dspRefuses;
    bool masked;  // called with interrupts already disabled
  } cases[] = {
      {"no allocation hooks", &none, -1, false, false},
      {"output ring allocation", nullptr, 0, false, false},
      {"output ring allocation, masked", nullptr, 0, false, true},
      {"output ring outside main memory", &outside, -1, false, false},
      {"mixer DSP start-up", nullptr, -1, true, false},
  };
  for (const Case& c : cases) {
    // Set up again for each case, so the hooks and state of one failure do not reach the next.
    SetUp();
    if (c.hooks != nullptr) SynthSetAllocHooks(c.hooks);
    g_allocFailAt = c.failAlloc;
    if (c.dspRefuses) gSynthHooks.startMixerDSP = [](u8, u8, u32) { return false; };
    const BOOL level = c.masked ? OSDisableInterrupts() : TRUE;
    EXPECT_EQ(SynthInit(64, 0, 64, 1, 0, 0x800000), -1) << c.what;
    // Interrupts must come back as the caller had them, not simply enabled: the masked case
    // expects them still off.
    EXPECT_EQ(InterruptsEnabled(), !c.masked) << c.what;
    if (c.masked) OSRestoreInterrupts(level);
    EXPECT_EQ(gSynthConfig.initialised, 0) << c.what;
    EXPECT_EQ(gSynthMask.count, 0) << c.what;
    EXPECT_TRUE(HostAIBlockLog().empty()) << c.what;  // output never started
  }
}

TEST_F(SynthInitTest, NestedMaskRestoresTheStateOfTheFirstEnter) {
  SynthEnterCritical();
  SynthEnterCritical();
  EXPECT_FALSE(InterruptsEnabled());
  // The first leave only lowers the nesting count. The second brings it to 0 and restores the
  // saved state.
  SynthLeaveCritical();
  EXPECT_FALSE(InterruptsEnabled());
  SynthLeaveCritical();
  EXPECT_TRUE(InterruptsEnabled());

  // Entered while already disabled: the last leave keeps them disabled.
  const BOOL level = OSDisableInterrupts();
  SynthEnterCritical();
  SynthLeaveCritical();
  EXPECT_FALSE(InterruptsEnabled());
  OSRestoreInterrupts(level);
  EXPECT_TRUE(InterruptsEnabled());
}

// Each thread nests its own mask: a section entered while an interrupt on
// another thread is inside its own waits for it, and leaves the interrupts
// enabled however the two interleave.
TEST_F(SynthInitTest, AMaskEnteredWhileAnInterruptIsInsideWaitsForItAndLeavesInterruptsEnabled) {
  std::atomic<bool> interruptInside{false}, gameEntered{false}, interruptLeft{false};
  // Plain bools are enough here, as the game thread alone writes them and they are read after the
  // joins. The start values make the test fail if that thread never sets them.
  bool enteredBeforeItLeft = true, enabledAfter = false;
  std::thread interrupt([&] {
    // Interrupts go off before the section is entered, as they would be in a real handler.
    const BOOL level = OSDisableInterrupts();
    SynthEnterCritical();
    interruptInside = true;
    // Inside until the game is in too, or long enough to show that the game
    // waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!gameEntered && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // Set before the section is left, so a game thread that truly waited can only find it true. If
    // it were set afterwards, the game could enter in between and fail the test wrongly.
    interruptLeft = true;
    SynthLeaveCritical();
    OSRestoreInterrupts(level);
  });
  std::thread game([&] {
    while (!interruptInside) std::this_thread::yield();
    SynthEnterCritical();
    enteredBeforeItLeft = !interruptLeft;
    gameEntered = true;
    while (!interruptLeft) std::this_thread::yield();
    SynthLeaveCritical();
    // Read on the game's own thread, right after its last leave, because that is where a wrongly
    // saved state would show.
    enabledAfter = InterruptsEnabled();
    if (!enabledAfter) OSEnableInterrupts();  // for the tests after this one
  });
  game.join();
  interrupt.join();
  EXPECT_FALSE(enteredBeforeItLeft) << "the game's section ran beside the interrupt's";
  EXPECT_TRUE(enabledAfter) << "the game's thread kept the interrupts masked";
}

std::vector<u32> g_masksSeen;
bool SeeMask(void*) {
  // Samples the nesting count each time the device pumps run.
  g_masksSeen.push_back(gSynthMask.count);
  return false;
}

TEST_F(SynthInitTest, BootWaitsForTheInitCallbackOutsideTheMask) {
  SynthStartCritical();
  // Cleared so that the 1 checked below can only come from this boot.
  gSynthOutput.dspReady = 0;
  g_masksSeen.clear();
  HostAddPump(SeeMask, nullptr);  // device work runs only in the wait's steps
  EXPECT_EQ(SynthBootDSP(0), 1u);
  HostRemovePump(SeeMask, nullptr);
  // The boot gives up the mask while it waits and takes it back before returning, so the caller
  // still owes exactly one leave.
  EXPECT_EQ(gSynthMask.count, 1);  // held again on return
  EXPECT_FALSE(InterruptsEnabled());
  SynthLeaveCritical();
  EXPECT_EQ(gSynthDSP.bootDone, 1u);
  EXPECT_EQ(gSynthOutput.dspReady, 1u);
  // Without this check the loop below would pass even if the pump had never run.
  ASSERT_FALSE(g_masksSeen.empty());
  // A count above 0 here would mean waiting with interrupts masked, and the DSP's init callback
  // could not arrive.
  for (u32 mask : g_masksSeen) EXPECT_EQ(mask, 0u);
  EXPECT_EQ(gSynthDSP.task.initCallback, &SynthDSPInitCallback);
  EXPECT_EQ(gSynthDSP.task.resumeCallback, &SynthDSPResumeCallback);
}

TEST_F(SynthInitTest, OutputPlaysBlockOneAndTheFirstFrameFillsBlockZero) {
  static u8* s_filled = nullptr;
  // Installed before Start so that the very first frame is caught.
  gSynthHooks.audioFrame = [] {
    s_filled = SynthGetMixBuffer();
    Record("frame");
  };
  Start();
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1)}));  // block 1 plays
  HostAudioRunPending();                                      // its interrupt
  EXPECT_EQ(gSynthOutput.blockIndex, 2u);                     // block 2 queued
  EXPECT_EQ(g_initCalls, (std::vector<std::string>{"frame"}));
  // The ring has four blocks: with block 2 queued, the frame writes block (2 + 2) mod 4 = 0, clear
  // of both the playing and the queued one.
  EXPECT_EQ(s_filled, gSynthOutput.ring);  // block 0, two ahead of the queued one
  HostAudioStepBlocks(2);
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1), Block(2), Block(3)}));
  EXPECT_EQ(g_initCalls.size(), 3u);
  // The hook only records, so the ring must still hold the silence it started with.
  for (u32 i = 0; i < 640 * 4; ++i) ASSERT_EQ(gSynthOutput.ring[i], 0) << i;
}

int g_frames = 0;
u32 g_runningInFrame = 0;

TEST_F(SynthInitTest, FrameGate) {
  Start();
  // Stands in for the whole frame: it counts the call and keeps the running flag as seen from
  // inside.
  gSynthOutput.frameCallback = [] {
    ++g_frames;
    g_runningInFrame = gSynthOutput.frameRunning;
  };
  enum Event { kDma, kResume };
  struct Case {
    const char* what;
    // The three flags of the gate as they stand before the first event.
    u32 ready, pending, running;
    std::vector<Event> events;
    int frames;
    u32 pendingAfter;
  } cases[] = {
      {"DSP ready: the frame runs in the interrupt", 1, 0, 0, {kDma}, 1, 0},
      {"DSP busy: the frame waits", 0, 0, 0, {kDma}, 0, 1},
      {"busy, then the resume runs it", 0, 0, 0, {kDma, kResume}, 1, 0},
      {"a second interrupt before the resume queues nothing", 0, 0, 0, {kDma, kDma, kResume}, 1, 0},
      {"a resume with nothing pending", 0, 0, 0, {kResume}, 0, 0},
      {"never nested: a frame is running", 1, 0, 1, {kDma}, 0, 0},
      {"never nested at the resume either", 0, 1, 1, {kResume}, 0, 0},
  };
  for (const Case& c : cases) {
    gSynthOutput.dspReady = c.ready;
    gSynthOutput.framePending = c.pending;
    gSynthOutput.frameRunning = c.running;
    g_frames = 0;
    g_runningInFrame = 0;
    {
      OSInterruptGuard masked;  // as at interrupt level
      for (Event e : c.events) {
        if (e == kDma) {
          // With the DSP busy this only sets framePending. A second interrupt finds it already 1,
          // so the resume still runs a single frame.
          SynthOutputDMACallback();
        } else {
          SynthDSPResumeCallback(nullptr);
        }
      }
    }
    EXPECT_EQ(g_frames, c.frames) << c.what;
    // When a frame is already running, the resume drops the pending one instead of keeping it,
    // hence 0 after a start value of 1.
    EXPECT_EQ(gSynthOutput.framePending, c.pendingAfter) << c.what;
    if (c.frames > 0) {
      EXPECT_EQ(g_runningInFrame, 1u) << c.what;
    }
    // A frame clears the flag it set itself, but a flag that was 1 beforehand belongs to the outer
    // frame and must survive.
    EXPECT_EQ(gSynthOutput.frameRunning, c.running) << c.what;
  }
}

TEST_F(SynthInitTest, MicrosecondsSinceTheLastOutputInterrupt) {
  Start();
  // 162 MHz bus: 40.5 million ticks a second, 324 ticks per 8 microseconds.
  const struct { u32 ticksAgo, microseconds; } cases[] = {{0, 0}, {3240, 80}, {40500, 1000}, {40, 0}, {41, 1}};
  for (const auto& c : cases) {
    // Backdates the last interrupt. The result is ticks × 8 / 324 rounded down: 40 ticks give 320
    // / 324 = 0 and 41 give 328 / 324 = 1. This relies on the clock standing still between the two
    // reads.
    gSynthOutput.lastDMATick = OSGetTick() - c.ticksAgo;
    EXPECT_EQ(SynthMicrosecondsSinceOutputDMA(), c.microseconds) << c.ticksAgo;
  }
}

TEST_F(SynthInitTest, CommandListIsMailedLengthFirstThenAddress) {
  // Static, like the argument log, because the builder hook cannot capture.
  static u8* s_list = nullptr;
  static std::vector<u32> s_builderArgs;
  Start();
  s_list = static_cast<u8*>(TestAlloc(0x1A0));
  std::memset(s_list, 0, 0x1A0);
  gSynthHooks.buildCommandList = [](u32 argument, u32) {
    s_builderArgs.push_back(argument);
    EXPECT_EQ(gSynthOutput.dspReady, 1u);  // ready drops only after the build
    gSynthDSP.commandListAddress = HostMemAddress(s_list);
    gSynthDSP.commandListFirstBytes = 0x1A0;
  };
  // Lets the mails of start-up go out first, so that the count taken next changes only through the
  // list sent below.
  HostAudioRunPending();
  const std::vector<u32> before = HostDSPMailLog();
  {
    OSInterruptGuard masked;
    SynthSendCommandList(7);
    EXPECT_EQ(gSynthOutput.dspReady, 0u);
  }
  const std::vector<u32> mails = HostDSPMailLog();
  ASSERT_EQ(mails.size(), before.size() + 2);
  // The first mail has 0xBABE in its upper half and the byte length of the first part, 0x1A0, in
  // the lower.
  EXPECT_EQ(mails[before.size()], 0xBABE01A0u);
  EXPECT_EQ(mails[before.size() + 1], HostMemAddress(s_list));
  // The builder ran once and received the argument given to SynthSendCommandList.
  EXPECT_EQ(s_builderArgs, (std::vector<u32>{7}));
  HostAudioRunPending();  // the DSP works through it and resumes
  EXPECT_EQ(gSynthOutput.dspReady, 1u);

  // No list built: nothing is mailed and the DSP stays ready.
  gSynthHooks.buildCommandList = nullptr;
  SynthSendCommandList(8);
  // If the DSP were marked busy with no list mailed, no resume would follow to make it ready
  // again.
  EXPECT_EQ(HostDSPMailLog().size(), mails.size());
  EXPECT_EQ(gSynthOutput.dspReady, 1u);
}

}  // namespace
