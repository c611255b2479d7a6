// The command list: its commands and chunks, and the DSP cycle budget.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/audio/DSPMixer.h"
#include "soundlib/SynthDSP.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Builds command lists from prepared voices and studios, then decodes them again to check their
// contents. Voice fills and links a record, SynthBuildCommandList writes the list, and Chunks
// follows it from the address and length left in gSynthDSP; Codes flattens the result. The mixer
// must be started before voices are added, and Record must be called before the build whose events
// are wanted. Voices the builder lets go then appear in this log, in the order they were reported.
std::vector<std::pair<u32, u32>> g_events;  // reason, owner

// One decoded command: its code, then its operands as 16-bit words without the code.
struct Command {
  u16 code;
  std::vector<u16> words;
};

// Sizes include the 2-byte code, so code 13 carries three operand words. The default covers the
// 6-byte commands; a command of another size needs its own case, or the walk in Chunks loses step
// with the list.
u32 CommandBytes(u16 code) {
  switch (code) {
    case 1:
      return 12;
    case 3:
    case 15:
      return 2;
    case 4:
    case 5:
    case 16:
    case 14:
      return 10;
    case 13:
      return 8;
    default:
      return 6;
  }
}

// The list as chunks of commands, checking every chunk's length and jump.
std::vector<std::vector<Command>> Chunks() {
  std::vector<std::vector<Command>> chunks;
  u32 address = gSynthDSP.commandListAddress;
  // The first chunk's length is kept beside its address. Each later length comes from the jump
  // that leads to the chunk.
  u32 length = gSynthDSP.commandListFirstBytes;
  for (;;) {
    EXPECT_EQ(length % 4, 0u);
    EXPECT_LE(length, kSynthChunkBytes);
    const u8* chunk = static_cast<const u8*>(HostMemPointer(address, length));
    if (chunk == nullptr) return chunks;
    chunks.emplace_back();
    u32 at = 0;
    for (;;) {
      Command c{SynthRead16(chunk + at), {}};
      const u32 bytes = CommandBytes(c.code);
      EXPECT_LE(at + bytes, length);
      for (u32 i = 2; i < bytes; i += 2) c.words.push_back(SynthRead16(chunk + at + i));
      at += bytes;
      chunks.back().push_back(c);
      if (c.code == 15) return chunks;
      if (c.code == 13) {
        // Lengths are multiples of 4 and command sizes are even, so up to 2 bytes of padding may
        // follow the jump.
        EXPECT_LE(length - at, 3u);  // the jump ends its chunk
        // The jump's operands are the next address, high half first, and then the next length.
        address = u32{c.words[0]} << 16 | c.words[1];
        length = c.words[2];
        break;
      }
    }
  }
}

// Jumps between chunks are included, so a list that spills over shows code 13 as well.
std::vector<u16> Codes() {
  std::vector<u16> codes;
  for (const auto& chunk : Chunks()) {
    for (const Command& c : chunk) codes.push_back(c.code);
  }
  return codes;
}

class SynthCommandListTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    g_events.clear();
  }
  void Record() {
    gSynthMixer.eventHandler = [](u32 reason, u32 owner, SynthDSPVoice*) {
      g_events.emplace_back(reason, owner);
      return 0u;
    };
  }
  static u32 Block() { return HostMemAddress(SynthGetMixBuffer()); }
  // Record i: a looping PCM16 voice in the studio with all nine gains set
  // and the priority word given.
  static SynthDSPVoice& Voice(u8 i, u8 studio, u32 priority) {
    SynthSampleDescription d;
    d.address = 0x10000;
    d.format = 2;
    d.length = 1000;
    d.loopLength = 1000;
    // The owner word is 0x100 plus the record's number, which lets a logged event be traced back:
    // 0x103 is record 3.
    SynthStartDSPVoice(i, 1, &d, 1, priority, 0x100u | i, 1, 1);
    SynthSetDSPVoicePitch(i, 4096);
    SynthDSPVoice& r = gSynthDSPVoices[i];
    for (auto& bus : r.gains) {
      for (u16& gain : bus) gain = 1000;
    }
    SynthLinkDSPVoice(i, studio);
    return r;
  }
};

TEST_F(SynthCommandListTest, TheEmptyListIsOneChunkOf36Bytes) {
  StartMixer();
  // Start-up has already sent mails, so the test looks at those added after this count.
  const size_t mails = HostDSPMailLog().size();
  SynthSendCommandList(Block());
  const std::vector<u32> log = HostDSPMailLog();
  ASSERT_EQ(log.size(), mails + 2);
  // The list goes out as two mails: the byte length in the low half of the first, then the
  // address.
  EXPECT_EQ(log[mails], 0xBABE0000u | 36);
  EXPECT_EQ(log[mails + 1], HostMemAddress(gSynthMixer.commandList));
  const auto chunks = Chunks();
  ASSERT_EQ(chunks.size(), 1u);
  // The sizes add up to the 36 bytes: 6 + 6 + 6 + 6 + 10 + 2.
  EXPECT_EQ(Codes(), (std::vector<u16>{0, 6, 17, 9, 14, 15}));
  const SynthStudioRecord& s = gSynthMixer.studios[0];
  const auto address = [](const std::vector<u16>& w, u32 i) { return u32{w[i]} << 16 | w[i + 1]; };
  EXPECT_EQ(address(chunks[0][0].words, 0), HostMemAddress(s.block));
  EXPECT_EQ(address(chunks[0][1].words, 0), HostMemAddress(s.mainBuffers[SynthFrameParity]));
  EXPECT_EQ(address(chunks[0][2].words, 0), HostMemAddress(gSynthMixer.finalMix));
  // Code 14 has two addresses in its four words; the output block is the second, at word 2.
  EXPECT_EQ(address(chunks[0][4].words, 2), Block());
}

TEST_F(SynthCommandListTest, TheLargestListRunsThroughThreeChunks) {
  ResetDevices();
  ASSERT_EQ(SynthInit(64, 0, 64, 8, 0, 0x800000), 0);
  HostAudioRunPending();
  static u8 s_user = 0;
  for (u8 s = 0; s < 8; ++s) {
    SynthSetupStudio(s, 1, s % 2);
    gSynthMixer.studios[s].auxACallback = [](u32, SynthAuxBuffers*, void*) { ++s_user; };
    gSynthMixer.studios[s].auxBCallback = gSynthMixer.studios[s].auxACallback;
    for (u8 k = 0; k < 7; ++k) {
      // The last byte runs through the seven other studios and skips s itself: for s = 7 it is 0
      // to 6.
      const u8 input[4] = {k, 64, 127, static_cast<u8>((s + k + 1) % 8)};
      ASSERT_EQ(SynthAddStudioInput(s, input), 1u);
    }
  }
  Voice(0, 0, 5);
  SynthBuildCommandList(Block(), 0);
  const auto chunks = Chunks();
  ASSERT_EQ(chunks.size(), 3u);
  u32 bytes = 0;
  u32 inputs = 0;
  for (const auto& chunk : chunks) {
    for (const Command& c : chunk) {
      // Jumps are left out of the sum because their number depends on where the chunks split.
      if (c.code != 13) bytes += CommandBytes(c.code);
      inputs += c.code == 1 ? 1 : 0;
    }
  }
  EXPECT_EQ(inputs, 56u);
  // 8 x (6 + 7 x 12 + 10 + 10 + 6) + the chain of studio 0 + 6 + 8 x 6 + 10 + 2
  EXPECT_EQ(bytes, 8u * 116 + 8 + 66);
  // The host DSP takes it whole.
  EXPECT_TRUE(HostDSPRunList(gSynthDSP.commandListAddress, gSynthDSP.commandListFirstBytes));
}

TEST_F(SynthCommandListTest, ALateFrameIsChargedBeforeAnyStudio) {
  StartMixer();
  // 162 MHz bus: 81 cycles a microsecond; 800 microseconds past the 200 free.
  SynthBuildCommandList(Block(), 0);
  const u32 onTime = gSynthListBudget;
  EXPECT_EQ(onTime, 10430u + 11362u);
  SynthBuildCommandList(Block(), 1000);
  // 800 late microseconds at 81 cycles each give 64800.
  EXPECT_EQ(gSynthListBudget - onTime, 64800u);
  // 199 is still within the free 200. Getting the first figure again also shows that the charge of
  // the build before is not carried over.
  SynthBuildCommandList(Block(), 199);
  EXPECT_EQ(gSynthListBudget, onTime);
}

TEST_F(SynthCommandListTest, VoicesOverTheBudgetAreDroppedLowestPriorityFirst) {
  ResetDevices();
  ASSERT_EQ(SynthInit(64, 0, 64, 2, 0, 0x800000), 0);
  HostAudioRunPending();
  SynthSetupStudio(1, 1, 0);
  Record();
  // 48 voices in studio 0 (priority words 1000 + i), 16 in studio 1.
  for (u8 i = 0; i < 64; ++i) Voice(i, i < 48 ? 0 : 1, i < 48 ? 1000u + i : 5000u + i);
  SynthBuildCommandList(Block(), 0);
  // The emitted chain: from the highest priority word down.
  std::vector<u32> chain;
  for (const auto& chunk : Chunks()) {
    for (const Command& c : chunk) {
      if (c.code != 2) continue;
      // One command names the first voice block; the others hang from it through their next words,
      // and 0 ends the chain.
      for (u32 a = u32{c.words[0]} << 16 | c.words[1]; a != 0;) {
        const u8* block = static_cast<const u8*>(HostMemPointer(a, kSynthVoiceBlockBytes));
        ASSERT_NE(block, nullptr);
        chain.push_back(a);
        a = SynthBlockWord32(block, kSynthBlockNext);
      }
    }
  }
  // The voices are set up alike, so the cost of one stands for all. Record 47 has the highest
  // priority word in studio 0 and is sure to be in the chain.
  const u32 cost = SynthVoiceCost(gSynthDSPVoices[47].block, 0);
  // The division rounds down, as a voice that fits in part is not played.
  const u32 fit = (405000 - 10430 - 11362) / cost;  // studio 1 comes after
  ASSERT_EQ(chain.size(), fit);
  for (u32 k = 0; k < fit; ++k) EXPECT_EQ(chain[k], HostMemAddress(gSynthDSPVoices[47 - k].block)) << k;
  // The rest, and every voice of the later studio, are dropped and killed.
  std::vector<std::pair<u32, u32>> dropped;
  // The loop runs from 47 - fit down to 0: with a fit of 40 it would list 7 to 0. Drops are
  // reported from the higher priority word to the lower.
  for (u32 i = 47 - fit + 1; i-- > 0;) dropped.emplace_back(1, 0x100u | i);
  // These have higher priority words than studio 0's voices and are still dropped: priority ranks
  // voices within a studio, and studio 0 spends the budget first.
  for (u32 i = 63; i >= 48; --i) dropped.emplace_back(1, 0x100u | i);
  EXPECT_EQ(g_events, dropped);
  for (u32 i = 0; i < 64; ++i) {
    EXPECT_EQ(gSynthDSPVoices[i].state, i >= 48 - fit && i < 48 ? kSynthDSPPlaying : kSynthDSPFree) << i;
  }
  EXPECT_EQ(gSynthMixer.studios[1].voices, nullptr);
  // The later studio still has its place in the list, with no voices.
  const std::vector<u16> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 2);
}

TEST_F(SynthCommandListTest, AStudioWithoutPlayableRecordsHasNoChain) {
  StartMixer();
  Record();
  SynthDSPVoice& r = Voice(3, 0, 7);
  // No playable format. The record is given up with reason 0, unlike the reason 1 of a voice
  // dropped for the budget.
  r.sample.format = 6;
  SynthBuildCommandList(Block(), 0);
  EXPECT_EQ(Codes(), (std::vector<u16>{0, 6, 17, 9, 14, 15}));
  EXPECT_EQ(g_events, (std::vector<std::pair<u32, u32>>{{0, 0x103}}));
}

TEST_F(SynthCommandListTest, StoppedVoicesLeaveWithTheirLastOutput) {
  StartMixer();
  Record();
  SynthDSPVoice& r = Voice(2, 0, 7);
  // The first build turns the started record into a playing one, which has an output to fade.
  SynthBuildCommandList(Block(), 0);
  ASSERT_EQ(r.state, kSynthDSPPlaying);
  SynthSetBlockWord(r.block, kSynthBlockLastOutput, static_cast<u16>(-1234));
  // Clears the flags of the start so that the stop is the one change the next build sees.
  for (u32& c : r.changes) c = 0;
  SynthStopDSPVoice(2);  // in sub-frame 0
  SynthBuildCommandList(Block(), 0);
  EXPECT_EQ(r.state, kSynthDSPFree);
  // The fade moves toward zero in 160 steps of 7, which is 1234 / 160 rounded down: -1234 + 1120 =
  // -114.
  EXPECT_EQ(gSynthMixer.studios[0].residue[0], -1234 + 7 * 160);  // less one frame of its fade
  EXPECT_EQ(Codes(), (std::vector<u16>{0, 6, 17, 9, 14, 15}));
  EXPECT_TRUE(g_events.empty());  // a stop is the owner's own doing
}

TEST_F(SynthCommandListTest, SortByPriority) {
  // Duplicates, an empty list and words above 0x7FFFFFFF are covered. Signed comparison would
  // wrongly put 0x80000000 and 0xFFFFFFFF first.
  const std::vector<std::vector<u32>> cases = {
      {}, {5}, {3, 1, 2}, {1, 1, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {4, 0xFFFFFFFF, 0, 4, 2, 0x80000000}};
  for (const std::vector<u32>& keys : cases) {
    std::vector<SynthDSPVoice> records(keys.size());
    std::vector<SynthDSPVoice*> order;
    for (size_t i = 0; i < keys.size(); ++i) {
      records[i].priority = keys[i];
      order.push_back(&records[i]);
    }
    // The last argument is the index of the last entry, not a count, so one entry passes 0 and an
    // empty list is skipped. Pointers are sorted; the records stay in place.
    if (!order.empty()) SynthSortByPriority(order.data(), 0, static_cast<s32>(order.size()) - 1);
    std::vector<u32> sorted;
    for (SynthDSPVoice* r : order) sorted.push_back(r->priority);
    std::vector<u32> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
  }
}

TEST_F(SynthCommandListTest, EventsReachTheOwningVoice) {
  const char* const spec = R"(
group 1 effect
  macros 1
macro 1
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
)";
  const Project p(Generate(spec));
  StartMixer();
  ASSERT_EQ(p.Push(1), 1u);
  const u32 handle = SynthStartMacro(1, 64, 255, 1, 60 | 0x80, 127, 64, 0, 0, 0, 0, 255, 1, 31, 0, 0);
  // The low six bits of the id are the voice's index, shared by its DSP record.
  const u8 index = static_cast<u8>(SynthLookupHandle(handle) & 0x3F);
  SynthVoice& v = gSynthVoices[index];
  SynthDSPVoice& r = gSynthDSPVoices[index];
  gSynthDSPVoices[index].state = kSynthDSPPlaying;  // its sample plays: the macro waits for its end
  HostAudioStepBlocks(1);
  ASSERT_EQ(v.state, kSynthMacroWaiting);
  // A stale owner word wakes nothing; the voice's own does.
  EXPECT_EQ(SynthDSPVoiceEvent(0, v.id ^ 0x10000, &r), 0u);
  EXPECT_EQ(v.state, kSynthMacroWaiting);
  // The record must no longer be playing when its end is reported, as the macro waits on that
  // state.
  gSynthDSPVoices[index].state = kSynthDSPFree;
  EXPECT_EQ(SynthDSPVoiceEvent(0, v.id, &r), 0u);
  EXPECT_EQ(v.state, kSynthMacroActive);
  // A dropped voice is killed.
  EXPECT_EQ(SynthDSPVoiceEvent(1, v.id, &r), 0u);
  // Killing clears the id, and the handle stops resolving with it.
  EXPECT_EQ(v.id, kSynthNoVoice);
  EXPECT_EQ(SynthLookupHandle(handle), kSynthNoVoice);
  // Without host streams there is none to open.
  EXPECT_EQ(SynthDSPVoiceEvent(2, v.id, &r), 0xFFFFFFFFu);
}

}  // namespace
