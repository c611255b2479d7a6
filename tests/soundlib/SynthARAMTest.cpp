// Audio-RAM layout, sample and stream-block placement, and the two transfer
// rings on the host transfer queue.
#include <string>
#include <vector>

#include "tests/soundlib/SynthTestSupport.h"

namespace {

using namespace synthtest;

// Checks where data lands in audio RAM and when the copies finish. Samples stack upward from the
// zero block while stream blocks are cut downward from the end, and both are moved by transfers
// that stay pending until the host queue runs. Tests therefore post first, drain with
// HostAudioRunPending or SynthWaitSampleTransfers, and then compare the memory read back. The
// callbacks capture nothing and append to this log, which SetUp empties, so its order is the order
// of completion.
std::vector<std::string> g_done;

class SynthARAMTest : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    g_done.clear();
  }
  static std::vector<u8> Read(u32 address, u32 size) {
    std::vector<u8> bytes(size);
    HostARRead(address, bytes.data(), size);
    return bytes;
  }
  // Consecutive values make a copy from the wrong offset visible. The cast wraps past 255 back to
  // 0.
  static Image Bytes(u32 size, u8 first) {
    std::vector<u8> bytes(size);
    for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(first + i);
    return Place(bytes);
  }
};

TEST_F(SynthARAMTest, LayoutZeroBlockAndEnd) {
  const u32 base = ARGetBaseAddress();
  const std::vector<u8> junk(1400, 0xAB);
  // A size reaching past the memory is cut to ARGetSize(). Added to a base of 32 or more,
  // 0xFFFFFFE0 wraps around 32 bits, so a plain sum could not be compared with the limit.
  const struct {
    u32 size, end;
  } cases[] = {{0x800000, base + 0x800000}, {0xFFFFFFE0u, ARGetSize()}, {ARGetSize(), ARGetSize()}};
  for (const auto& c : cases) {
    SetUp();
    // Junk goes in before the start, so zeros found later must come from SynthInit; the 120 bytes
    // beyond 1280 show where it stopped.
    HostARWrite(base, junk.data(), 1400);
    ASSERT_EQ(SynthInit(64, 0, 64, 1, 0, c.size), 0);
    EXPECT_EQ(SynthARAMBase(), base);
    EXPECT_EQ(gSynthARAM.end, c.end) << c.size;
    EXPECT_EQ(gSynthARAM.streamTop, c.end);
    EXPECT_EQ(gSynthARAM.sampleTop, base + 1280);
    EXPECT_EQ(Read(base, 1280), std::vector<u8>(1280, 0));
    EXPECT_EQ(Read(base + 1280, 4), std::vector<u8>(4, 0xAB));  // past the zero block: untouched
    // Nothing in the test ran the queue, so SynthInit itself waits for the zero block's transfer.
    EXPECT_EQ(gSynthARAM.low.pending, 0);
  }
}

TEST_F(SynthARAMTest, SamplesStackUpInWhole32ByteBlocks) {
  Start();
  const u32 base = ARGetBaseAddress();
  const Image adpcm = Bytes(64, 1);
  // The top byte selects the format and the low bits count samples. ADPCM packs 14 samples into 8
  // bytes, so 15 samples need two frames.
  EXPECT_EQ(SynthUploadSample(0x00000000u | 15, adpcm.data, adpcm.size), base + 1280);  // 16 bytes: 32
  const Image pcm16 = Bytes(64, 100);
  EXPECT_EQ(SynthUploadSample(0x02000000u | 20, pcm16.data, pcm16.size), base + 1312);  // 40 bytes: 64
  EXPECT_EQ(gSynthARAM.sampleTop, base + 1376);
  SynthWaitSampleTransfers();
  EXPECT_EQ(gSynthARAM.low.pending, 0);
  // The copy takes the whole 32-byte block, including 16 image bytes that follow the sample's own
  // data.
  EXPECT_EQ(Read(base + 1280, 32), std::vector<u8>(adpcm.data, adpcm.data + 32));
  EXPECT_EQ(Read(base + 1312, 64), std::vector<u8>(pcm16.data, pcm16.data + 64));

  // An image that ends with its last sample: the partial block is copied
  // from its own bytes and padded with zeros.
  const Image tail = Bytes(40, 7);
  EXPECT_EQ(SynthUploadSample(0x03000000u | 40, tail.data, tail.size), base + 1376);
  SynthWaitSampleTransfers();
  std::vector<u8> expected(tail.data, tail.data + 40);
  // 40 bytes fill one block and 8 bytes of the next, leaving 24 zeros.
  expected.resize(64, 0);
  EXPECT_EQ(Read(base + 1376, 64), expected);
  EXPECT_EQ(SynthUploadSample(0x03000000u | 41, tail.data, tail.size), 0u);  // the data runs past the image

  // Releasing the last sample gives its space back.
  SynthReleaseSample(0x03000000u | 40, base + 1376);
  EXPECT_EQ(gSynthARAM.sampleTop, base + 1376);
}

TEST_F(SynthARAMTest, StreamBlocksFromTheTopAndStreamDataInWholeBlocks) {
  Start();
  const u32 end = gSynthARAM.end;
  const u8 block = SynthAllocStreamBlock(100);
  ASSERT_NE(block, kSynthNoStreamBlock);
  u32 size = 0;
  EXPECT_EQ(SynthStreamBlockAddress(block, &size), end - 128);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(gSynthARAM.streamTop, end - 128);

  const Image ring = Bytes(128, 1);
  // Bytes 40 to 49 of the ring widen to the block holding them, 32 to 63, and land at the same
  // offset in the stream block: end - 128 + 32 = end - 96.
  EXPECT_TRUE(SynthUploadStreamData(
      ring.data, 40, 10, block, [](u32 data) { g_done.push_back(std::to_string(data)); }, 77));
  EXPECT_EQ(gSynthARAM.high.pending, 1);
  HostAudioRunPending();
  EXPECT_EQ(g_done, (std::vector<std::string>{"77"}));
  EXPECT_EQ(gSynthARAM.high.pending, 0);
  // The ring holds 1 to 128 and no zero, so zeros on both sides prove that the neighbouring blocks
  // were not copied.
  EXPECT_EQ(Read(end - 128, 32), std::vector<u8>(32, 0));
  EXPECT_EQ(Read(end - 96, 32), std::vector<u8>(ring.data + 32, ring.data + 64));
  EXPECT_EQ(Read(end - 64, 32), std::vector<u8>(32, 0));

  // Past the block's end, or an unknown block: nothing is posted.
  EXPECT_FALSE(SynthUploadStreamData(ring.data, 100, 40, block, nullptr, 0));
  // Index 63 is within the 64 nodes but was not handed out; 200 is beyond them.
  EXPECT_FALSE(SynthUploadStreamData(ring.data, 0, 32, 63, nullptr, 0));
  EXPECT_FALSE(SynthUploadStreamData(ring.data, 0, 32, 200, nullptr, 0));
  EXPECT_EQ(gSynthARAM.high.pending, 0);
}

TEST_F(SynthARAMTest, SampleAndStreamRegionsNeverCross) {
  Start(2048);  // 768 bytes between the zero block and the end
  const u32 base = ARGetBaseAddress();
  EXPECT_EQ(SynthAllocStreamBlock(800), kSynthNoStreamBlock);
  const u8 block = SynthAllocStreamBlock(700);  // takes 704
  ASSERT_NE(block, kSynthNoStreamBlock);
  // 700 rounds up to 22 blocks of 32, leaving 768 - 704 = 64 bytes for samples.
  EXPECT_EQ(gSynthARAM.streamTop, base + 2048 - 704);
  EXPECT_EQ(SynthAllocStreamBlock(96), kSynthNoStreamBlock);  // refused at the sample top
  const Image sample = Bytes(96, 1);
  EXPECT_EQ(SynthUploadSample(0x03000000u | 96, sample.data, sample.size), 0u);  // refused at the stream top
  EXPECT_EQ(gSynthARAM.sampleTop, base + 1280);
  EXPECT_EQ(SynthUploadSample(0x03000000u | 64, sample.data, sample.size), base + 1280);  // exactly fits
  // Both tops now meet at base + 1344. The index also shows that the refused request for 96 bytes
  // used up no node.
  EXPECT_EQ(SynthAllocStreamBlock(0), block + 1);                                         // an empty block still fits
  // All 64 nodes used: no more blocks.
  SetUp();
  Start(0x800000);
  // 64 blocks of 32 bytes take just 2048 bytes, so the nodes run out long before the space.
  for (u32 i = 0; i < kSynthStreamBlocks; ++i) ASSERT_NE(SynthAllocStreamBlock(32), kSynthNoStreamBlock);
  EXPECT_EQ(SynthAllocStreamBlock(32), kSynthNoStreamBlock);
}

TEST_F(SynthARAMTest, CompletionsGoToTheirRingsCallbacks) {
  Start();
  const Image source = Bytes(64, 1);
  const u32 base = ARGetBaseAddress();
  auto note = [](u32 data) { g_done.push_back(std::to_string(data)); };
  SynthPostTransfer(HostMemAddress(source.data), base + 4096, 32, ARQ_PRIORITY_LOW, note, 1);
  // A null callback is allowed: the request counts as pending and completes without a call.
  SynthPostTransfer(HostMemAddress(source.data), base + 4128, 32, ARQ_PRIORITY_LOW, nullptr, 2);
  SynthPostTransfer(HostMemAddress(source.data), base + 4160, 32, ARQ_PRIORITY_HIGH, note, 3);
  EXPECT_EQ(gSynthARAM.low.pending, 2);
  EXPECT_EQ(gSynthARAM.high.pending, 1);
  EXPECT_TRUE(g_done.empty());
  HostAudioRunPending();
  // The high-priority request finishes first although it was posted last.
  EXPECT_EQ(g_done, (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(gSynthARAM.low.pending, 0);
  EXPECT_EQ(gSynthARAM.high.pending, 0);
  // Slot 0 went to the zero block's transfer at start-up, so the first post of the test sits in
  // slot 1.
  EXPECT_EQ(gSynthARAM.low.slots[1].request.owner, kSynthTransferOwner);
}

TEST_F(SynthARAMTest, SeventeenthRequestWaitsForACompletion) {
  Start();
  const Image source = Bytes(32, 1);
  const u32 base = ARGetBaseAddress();
  for (u32 i = 0; i < 16; ++i) {
    SynthPostTransfer(
        HostMemAddress(source.data), base + 4096, 32, ARQ_PRIORITY_LOW,
        [](u32 data) { g_done.push_back(std::to_string(data)); }, i);
  }
  EXPECT_EQ(gSynthARAM.low.pending, 16);
  EXPECT_TRUE(g_done.empty());
  SynthPostTransfer(
      HostMemAddress(source.data), base + 4096, 32, ARQ_PRIORITY_LOW, [](u32) { g_done.push_back("17th"); }, 0);
  ASSERT_EQ(g_done.size(), 16u);  // the ring drained before the 17th went in
  EXPECT_EQ(g_done.front(), "0");
  EXPECT_EQ(gSynthARAM.low.pending, 1);
  // The index wraps at 16 slots: 18 - 16 = 2.
  EXPECT_EQ(gSynthARAM.low.next, 2);  // 18 posts with the zero block's
  SynthWaitSampleTransfers();
  EXPECT_EQ(g_done.back(), "17th");
}

TEST_F(SynthARAMTest, FullRingWithInterruptsMaskedPanicsInsteadOfHanging) {
  Start();
  const Image source = Bytes(32, 1);
  const u32 address = HostMemAddress(source.data);
  // The death test runs its statement in a child process, so the filled ring does not reach the
  // parent's state.
  EXPECT_DEATH(
      {
        OSInterruptGuard masked;
        for (u32 i = 0; i < 17; ++i) SynthPostTransfer(address, ARGetBaseAddress() + 4096, 32, 1, nullptr, 0);
      },
      "high-priority transfer ring is full");
}

}  // namespace
