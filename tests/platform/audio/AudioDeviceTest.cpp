// The audio interface, the transfer queue and the DSP's mail and task in
// deterministic time, the WAV capture and the real-mode pacing rule.
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/audio/AudioWav.h"
#include "platform/audio/ai.h"
#include "platform/audio/arq.h"
#include "platform/audio/dsp.h"
#include "tests/platform/audio/AudioTestSupport.h"

namespace {

using namespace audiotest;

// What callbacks saw, in order.
std::vector<std::string> g_events;
bool g_insideCall = false;  // set around calls that arm a callback

class AudioDeviceTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    g_events.clear();
    g_insideCall = false;
    ring = memory.Alloc(4 * 640);
    HostAudioSetManualBlocks(false);
  }
  u32 Block(int i) const { return HostMemAddress(ring + 640 * i); }
  // Starts the interface on ring block 1, never reprogrammed, with blocks
  // taken only by HostAudioStepBlocks.
  void StartStillRing();

  u8* ring = nullptr;
};

void Note(const std::string& event) {
  EXPECT_FALSE(g_insideCall) << event << " ran inside the call that armed it";
  g_events.push_back(event);
}

// ---- Audio interface -----------------------------------------------------

int g_blockIndex = 0;
u8* g_ring = nullptr;
bool g_reprogram = true;

void RingCallback() {
  Note("dma");
  g_blockIndex = (g_blockIndex + 1) % 4;
  if (g_reprogram) AIInitDMA(HostMemAddress(g_ring + 640 * g_blockIndex), 640);
}

TEST_F(AudioDeviceTest, InterfaceTakesTheRingInTurnByTheClock) {
  g_ring = ring;
  g_blockIndex = 1;
  g_reprogram = true;
  AIInit(nullptr);
  EXPECT_EQ(AIRegisterDMACallback(RingCallback), nullptr);
  AIInitDMA(Block(1), 640);
  g_insideCall = true;
  AIStartDMA();
  g_insideCall = false;
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1)}));  // taken at once

  // One retrace step (1/60 s) covers block starts 1..3 of 202,500 ticks.
  HostWaitStep();  // the start block's callback; no new block is due yet
  EXPECT_EQ(g_events.size(), 1u);
  HostWaitStep();
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1), Block(2), Block(3), Block(0)}));
  EXPECT_EQ(g_events.size(), 4u);  // one callback per block
  EXPECT_EQ(AIRegisterDMACallback(nullptr), &RingCallback);
}

void AudioDeviceTest::StartStillRing() {
  g_ring = ring;
  g_blockIndex = 1;
  g_reprogram = false;
  AIInit(nullptr);
  AIRegisterDMACallback(RingCallback);
  AIInitDMA(Block(1), 640);
  HostAudioSetManualBlocks(true);
  AIStartDMA();
}

TEST_F(AudioDeviceTest, BlockNotReprogrammedPlaysAgain) {
  StartStillRing();
  HostAudioStepBlocks(3);
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1), Block(1), Block(1), Block(1)}));
  EXPECT_EQ(g_events.size(), 4u);
}

// The program keeps no logs (they would grow with every block it plays):
// blocks and mails leave nothing behind until a test asks for them, and
// switching them off again empties them.
TEST_F(AudioDeviceTest, LogsAreKeptOnlyWhileAsked) {
  HostAudioKeepLogs(false);
  StartStillRing();
  HostAudioStepBlocks(3);
  DSPSendMailToDSP(0x12345678);
  EXPECT_EQ(g_events.size(), 4u);  // the blocks were taken all the same
  EXPECT_TRUE(HostAIBlockLog().empty());
  EXPECT_TRUE(HostDSPMailLog().empty());

  HostAudioKeepLogs(true);
  HostAudioStepBlocks(1);
  DSPSendMailToDSP(0x12345678);
  EXPECT_EQ(HostAIBlockLog(), (std::vector<u32>{Block(1)}));
  EXPECT_EQ(HostDSPMailLog(), (std::vector<u32>{0x12345678}));
  HostAudioKeepLogs(false);
  EXPECT_TRUE(HostAIBlockLog().empty());
  EXPECT_TRUE(HostDSPMailLog().empty());
}

// ---- Transfer queue ------------------------------------------------------

void NoteArqDone(ARQRequest* request) { Note("done " + std::to_string(request->owner)); }

TEST_F(AudioDeviceTest, TransfersCopyAtOnceAndCompleteLaterHighFirst) {
  ARQInit();
  u8* source = memory.Alloc(64);
  for (int i = 0; i < 64; ++i) source[i] = static_cast<u8>(i + 1);
  const u32 base = ARGetBaseAddress();
  EXPECT_EQ(base % 32, 0u);
  EXPECT_GT(base, 0u);
  EXPECT_EQ(ARGetSize(), 16u << 20);
  ARQRequest requests[4];
  g_insideCall = true;
  ARQPostRequest(&requests[0], 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, HostMemAddress(source), base, 32,
                 NoteArqDone);
  ARQPostRequest(&requests[1], 2, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, HostMemAddress(source + 32), base + 32, 32,
                 NoteArqDone);
  ARQPostRequest(&requests[2], 3, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, HostMemAddress(source), base + 64, 32,
                 NoteArqDone);
  g_insideCall = false;
  EXPECT_TRUE(g_events.empty());
  u8 copied[96];
  HostARRead(base, copied, 96);
  EXPECT_EQ(std::memcmp(copied, source, 64), 0);
  EXPECT_EQ(std::memcmp(copied + 64, source, 32), 0);
  // And back into main memory.
  u8* back = memory.Alloc(32);
  ARQPostRequest(&requests[3], 4, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_LOW, base + 32, HostMemAddress(back), 32,
                 NoteArqDone);
  EXPECT_EQ(std::memcmp(back, source + 32, 32), 0);
  HostWaitStep();
  EXPECT_EQ(g_events, (std::vector<std::string>{"done 3", "done 1", "done 2", "done 4"}));
  EXPECT_EQ(requests[2].priority, ARQ_PRIORITY_HIGH);
  EXPECT_EQ(requests[2].destination, base + 64);
}

TEST_F(AudioDeviceTest, TransferOutsideAudioRamOrTheArenaIsAProgramError) {
  ARQInit();
  u8* source = memory.Alloc(64);
  ARQRequest request;
  const u32 size = ARGetSize();
  EXPECT_DEATH(ARQPostRequest(&request, 0, ARQ_TYPE_MRAM_TO_ARAM, 0, HostMemAddress(source), size - 32, 64, nullptr),
               "ARQPostRequest");
  EXPECT_DEATH(ARQPostRequest(&request, 0, ARQ_TYPE_MRAM_TO_ARAM, 0, 0xBFFFFFE0u, 0x4000, 64, nullptr),
               "ARQPostRequest");
}

// ---- DSP -----------------------------------------------------------------

void InitCallback(void*) { Note("init"); }
void ResumeCallback(void*) { Note("resume"); }

DSPTaskInfo MakeTask() {
  DSPTaskInfo task{};
  task.initVector = 0x10;
  task.resumeVector = 0x30;
  task.initCallback = InitCallback;
  task.resumeCallback = ResumeCallback;
  return task;
}

TEST_F(AudioDeviceTest, TaskBootsOnceTheLockIsFreeAndResumesAfterEachList) {
  DSPTaskInfo task = MakeTask();
  DSPInit();
  {
    OSInterruptGuard masked;
    g_insideCall = true;
    EXPECT_EQ(DSPAddTask(&task), &task);
    g_insideCall = false;
  }
  HostWaitStep();
  EXPECT_EQ(g_events, (std::vector<std::string>{"init"}));

  // An empty list: it is mixed, and the resume follows, after the mail.
  const u32 studio = memory.AllocAddress(kMixerStudioBlockBytes);
  const u32 main = memory.AllocAddress(kMixerStudioBufferBytes);
  const u32 work = memory.AllocAddress(640);
  u8* out = memory.Alloc(640);
  std::memset(out, 0x77, 640);
  CommandList list;
  list.Studio(studio);
  list.StudioEnd(main);
  list.Final(work, {main}, HostMemAddress(out));
  const u32 at = list.Place(memory);
  g_insideCall = true;
  DSPSendMailToDSP(0x12345678);  // not a list: ignored
  DSPSendMailToDSP(DSP_MAIL_COMMAND_LIST | list.Bytes());
  EXPECT_EQ(DSPCheckMailToDSP(), 0u);
  DSPSendMailToDSP(at);
  EXPECT_EQ(DSPCheckMailToDSP(), 0u);
  g_insideCall = false;
  EXPECT_EQ(HostDSPListCount(), 0u);
  HostWaitStep();
  EXPECT_EQ(HostDSPListCount(), 1u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init", "resume"}));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(HostDSPMailLog(), (std::vector<u32>{0x12345678, DSP_MAIL_COMMAND_LIST | list.Bytes(), at}));
}

// A small frame gate like the sound library's: a frame per block while the
// DSP is ready, else one pending frame run from the resume.
struct FrameGate {
  bool ready = true;
  bool pending = false;
  int frames = 0;
  u32 listAddress = 0;
  u32 listBytes = 0;
  u8* ring = nullptr;
  int index = 1;
} g_gate;

void GateFrame() {
  ++g_gate.frames;
  Note("frame");
  g_gate.ready = false;
  DSPSendMailToDSP(DSP_MAIL_COMMAND_LIST | g_gate.listBytes);
  DSPSendMailToDSP(g_gate.listAddress);
}
void GateDma() {
  Note("dma");
  g_gate.index = (g_gate.index + 1) % 4;
  AIInitDMA(HostMemAddress(g_gate.ring + 640 * g_gate.index), 640);
  if (g_gate.ready) {
    GateFrame();
  } else {
    g_gate.pending = true;
  }
}
void GateResume(void*) {
  Note("resume");
  g_gate.ready = true;
  if (g_gate.pending) {
    g_gate.pending = false;
    GateFrame();
  }
}

TEST_F(AudioDeviceTest, HeldDspDefersTheFrameToItsResume) {
  g_gate = FrameGate{};
  g_gate.ring = ring;
  const u32 studio = memory.AllocAddress(kMixerStudioBlockBytes);
  const u32 main = memory.AllocAddress(kMixerStudioBufferBytes);
  const u32 work = memory.AllocAddress(640);
  CommandList list;
  list.Studio(studio);
  list.StudioEnd(main);
  list.Final(work, {main}, Block(0));
  g_gate.listAddress = list.Place(memory);
  g_gate.listBytes = list.Bytes();

  DSPTaskInfo task = MakeTask();
  task.resumeCallback = GateResume;
  DSPInit();
  DSPAddTask(&task);
  HostAudioRunPending();
  AIInit(nullptr);
  AIRegisterDMACallback(GateDma);
  AIInitDMA(Block(1), 640);
  HostAudioSetManualBlocks(true);
  AIStartDMA();
  HostAudioRunPending();
  EXPECT_EQ(g_events, (std::vector<std::string>{"init", "dma", "frame", "resume"}));

  g_events.clear();
  HostDSPHoldBusy(1);
  HostAudioStepBlocks(1);  // its frame's list is held
  EXPECT_EQ(g_events, (std::vector<std::string>{"dma", "frame"}));
  g_events.clear();
  HostAudioStepBlocks(1);  // the DSP is busy: the frame waits for the resume
  EXPECT_EQ(g_events, (std::vector<std::string>{"dma", "resume", "frame", "resume"}));
  EXPECT_EQ(g_gate.frames, 3);  // one frame per block: none lost, none doubled
  EXPECT_EQ(HostDSPListCount(), 3u);
}

// ---- WAV capture ---------------------------------------------------------

TEST(AudioWavTest, HeaderIsLittleEndianPcm) {
  const std::vector<u8> header = HostWavHeader(2, 32000, 640);
  const u8 expected[44] = {'R',  'I', 'F', 'F', 0xA4, 0x02, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                           ' ',  16,  0,   0,   0,    1,    0,   2,   0,   0x00, 0x7D, 0,    0,   0x00, 0xF4,
                           0x01, 0,   4,   0,   16,   0,    'd', 'a', 't', 'a',  0x80, 0x02, 0,   0};
  EXPECT_EQ(header, std::vector<u8>(expected, expected + 44));
}

// A run that plays a ring whose blocks hold a ramp, captured to `path`.
void CaptureRun(AudioDeviceTest* test, u8* ring, const std::string& path) {
  (void)test;
  for (int i = 0; i < 4 * 320; ++i) Put16(ring + 2 * i, static_cast<u16>(i * 37));
  ASSERT_TRUE(HostAudioOpenWav(path));
  g_ring = ring;
  g_blockIndex = 1;
  g_reprogram = true;
  AIInit(nullptr);
  AIRegisterDMACallback(RingCallback);
  AIInitDMA(HostMemAddress(ring + 640), 640);
  AIStartDMA();
  for (int i = 0; i < 6; ++i) HostWaitStep();
  HostAudioCloseWav();
}

TEST_F(AudioDeviceTest, CaptureOfTheSameRunIsTheSameFile) {
  const std::string dir = testing::TempDir();
  const std::string paths[2] = {dir + "/zm_audio_a.wav", dir + "/zm_audio_b.wav"};
  std::vector<u8> files[2];
  for (int run = 0; run < 2; ++run) {
    HostAudioReset();
    g_events.clear();
    CaptureRun(this, ring, paths[run]);
    std::ifstream in(paths[run], std::ios::binary);
    files[run].assign(std::istreambuf_iterator<char>(in), {});
    std::remove(paths[run].c_str());
  }
  ASSERT_GT(files[0].size(), kWavHeaderBytes);
  EXPECT_EQ(files[0], files[1]);
  const u32 blocks = static_cast<u32>(HostAIBlockLog().size());
  const u32 dataBytes = blocks * 640;
  EXPECT_EQ(files[0].size(), kWavHeaderBytes + dataBytes);
  EXPECT_EQ(std::vector<u8>(files[0].begin(), files[0].begin() + 44), HostWavHeader(2, 32000, dataBytes));
  // The first block is ring block 1, turned to little-endian.
  EXPECT_EQ(files[0][44], static_cast<u8>(320 * 37));
  EXPECT_EQ(files[0][45], static_cast<u8>((320 * 37) >> 8));
}

// ---- Real-mode pacing ----------------------------------------------------

TEST(AudioPaceTest, DeviceQueueIsKeptShortBetweenPullsAndAStoppedDeviceLosesItsOldest) {
  struct Case {
    u32 queued, device, since;  // blocks since the last take
    u32 take, drop;
  } cases[] = {
      {0, 1024, 0, 9, 0},        // empty: fill to 1024 + 480 in whole blocks
      {1024, 1024, 0, 3, 0},     // device buffer full: three blocks beyond it
      {1400, 1024, 0, 0, 0},     // within a block of the limit
      {1504, 1024, 7, 0, 0},     // a pull a buffer's time (6.4 blocks) apart is normal
      {1504, 1024, 8, 0, 0},     // and one block late is normal jitter
      {1504, 1024, 9, 9, 1440},  // the device stopped pulling: the clock goes on
      {960, 512, 3, 0, 0},       // 512 frames pulled every 16 ms: nothing extra between
      {992, 512, 6, 6, 960},     // until it stops
      {2000, 1024, 0, 0, 496},   // over the limit: the oldest goes
  };
  for (const Case& c : cases) {
    const HostAudioPacing pacing = HostAudioPace(c.queued, c.device, c.since);
    EXPECT_EQ(pacing.takeBlocks, c.take) << c.queued << " queued, " << c.since << " blocks since the last take";
    EXPECT_EQ(pacing.dropFrames, c.drop) << c.queued << " queued, " << c.since << " blocks since the last take";
  }
}

}  // namespace
