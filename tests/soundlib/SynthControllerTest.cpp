// Channel controller rows: 7- and 14-bit values, switches, the pitch-bend
// range, resets, the voices and sets flagged by writes, and routing lists.
#include "tests/soundlib/SynthCoreSupport.h"

namespace {

using namespace synthtest;

// Writes controllers through the library and checks both the raw rows and the values read back.
// Library calls take the channel before the set, while SongRow and the stored arrays take the set
// first. Set 255 selects the effect rows, where the channel is a voice's row number. The core
// fixture clears the rows before each test; tests that watch voices first register a macro that
// waits forever, so the voices stay alive while writes reach them.
class SynthControllerTest : public SynthCoreFixture {
 protected:
  static const u8* SongRow(u8 set, u8 channel) { return gSynthControllers.songValues[set][channel]; }
};

TEST_F(SynthControllerTest, FourteenBitWritesAndReads) {
  struct Case {
    u8 controller;
    // Split into 7-bit halves: value >> 7 is stored as the high part and value & 127 as the low.
    u16 value;
    u8 high;  // stored at `highAt`
    u8 highAt;
    u8 low;  // stored at `lowAt` (none when lowAt is 0)
    u8 lowAt;
    // Differs from the value written when the controller has no low half to keep the last 7 bits.
    u16 read;
  };
  // 300 splits into 2 and 44, since 2 x 128 + 44 = 300. Controller 91 has no low half, so 200 is
  // stored as 1 and reads back as 128.
  const Case cases[] = {
      {7, 16383, 127, 7, 127, 39, 16383},  {10, 8192, 64, 10, 0, 42, 8192},
      {42, 300, 2, 10, 44, 42, 300},  // the low number writes the pair too
      {129, 8193, 64, 128, 1, 129, 8193},  {132, 100, 0, 132, 100, 133, 100},
      {130, 16383, 127, 130, 0, 0, 16256}, {91, 200, 1, 91, 0, 0, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.controller});
    SynthResetChannel(5, 2, kSynthPartialReset);
    SynthSetChannelController14(c.controller, 5, 2, c.value);
    EXPECT_EQ(SongRow(2, 5)[c.highAt], c.high);
    if (c.lowAt != 0) {
      EXPECT_EQ(SongRow(2, 5)[c.lowAt], c.low);
    }
    EXPECT_EQ(SynthGetChannelController(c.controller, 5, 2), c.read);
  }
}

TEST_F(SynthControllerTest, SwitchesAndDataEntryReads) {
  struct Case {
    u8 controller;
    u8 stored;
    u16 read;
  };
  // Switches read as all or nothing, with 64 as the first value that is on. Controllers 96 and 101
  // read 0 whatever was written. An unpaired 64 reads as 64 x 128 = 8192, while 133 is a low half
  // and reads as 9 over a high half of 0.
  const Case cases[] = {{65, 63, 0}, {65, 64, 16383}, {64, 127, 16383}, {69, 10, 0},
                        {96, 50, 0}, {101, 5, 0},     {70, 64, 8192},   {133, 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.controller});
    SynthSetChannelController(c.controller, 0, 0, c.stored);
    EXPECT_EQ(SynthGetChannelController(c.controller, 0, 0), c.read);
  }
  SynthSetChannelController(1, 0, 0, 200);
  // 200 loses its top bit and is stored as 72.
  EXPECT_EQ(SongRow(0, 0)[1], 200 & 127) << "values are 7 bits";
}

TEST_F(SynthControllerTest, NoRowAndUnstoredNumbersChangeNothing) {
  // The snapshot takes in the whole structure, so a stray dirty flag would be caught as well as a
  // stray value.
  std::vector<u8> before(sizeof gSynthControllers);
  std::memcpy(before.data(), &gSynthControllers, before.size());
  SynthSetChannelController(10, 255, 0, 5);
  SynthSetChannelController14(10, 255, 255, 5);
  SynthSetChannelController(200, 3, 0, 5);
  // 134 is the first number past the pair 132 and 133.
  SynthSetChannelController(134, 3, 255, 5);
  SynthSetChannelController14(200, 3, 0, 5000);
  SynthSetChannelController(10, 16, 0, 5);  // beyond a set's channels
  SynthSetChannelController(10, 0, 8, 5);   // beyond the sets
  // Effect rows run from 0 to 63, one for each voice.
  SynthSetChannelController(10, 64, 255, 5);
  EXPECT_EQ(std::memcmp(before.data(), &gSynthControllers, before.size()), 0);
  EXPECT_EQ(SynthGetChannelController(10, 255, 0), 0);
  EXPECT_EQ(SynthGetChannelController(200, 3, 0), 0);
  EXPECT_EQ(SynthGetChannelController(10, 64, 255), 0);
  // 255 means that no key has been played.
  EXPECT_EQ(SynthGetLastKey(255, 0), 255);
  EXPECT_EQ(SynthBendRangeAddress(3, 9), nullptr);
}

TEST_F(SynthControllerTest, DataEntrySetsTheBendRangeOnlyForParameterZero) {
  Macro(1, {WaitForever()});
  const u32 h = StartSong(1, 3, 1);
  Step();
  SynthVoice* v = VoiceOf(h);
  SynthResetChannel(3, 1, kSynthFullReset);
  SynthResetBendRange(3, 1);
  const u8* range = SynthBendRangeAddress(3, 1);
  struct Write {
    u8 controller;
    u8 value;
    u8 range;
  };
  // Data entry counts once both 100 and 101 are 0. Then 6 sets the range, with 30 capped at 24, 97
  // raises it by one and 96 lowers it by one, staying within 0 to 24.
  const Write writes[] = {
      {6, 30, 2},                            // 100 and 101 are 127 after a full reset: only stored
      {97, 0, 2},  {100, 0, 2}, {6, 30, 2},  // 101 still 127
      {101, 0, 2}, {6, 30, 24}, {97, 0, 24}, {96, 0, 23}, {6, 0, 0}, {96, 0, 0}, {97, 0, 1},
  };
  for (const Write& s : writes) {
    SynthSetChannelController(s.controller, 3, 1, s.value);
    EXPECT_EQ(*range, s.range) << int{s.controller} << " = " << int{s.value};
  }
  EXPECT_EQ(SongRow(1, 3)[6], 0);
  // The range also reaches the voice already playing on the channel, in both directions.
  EXPECT_EQ(v->bendRangeDown, 1);
  EXPECT_EQ(v->bendRangeUp, 1);
  // The effect rows keep their own parameter number and range.
  u8 effect = 9;
  SynthResetChannel(effect, 255, kSynthFullReset);
  SynthResetBendRange(effect, 255);
  SynthSetChannelController(100, effect, 255, 0);
  SynthSetChannelController(101, effect, 255, 0);
  SynthSetChannelController(6, effect, 255, 12);
  EXPECT_EQ(*SynthBendRangeAddress(effect, 255), 12);
  EXPECT_EQ(*range, 1);
}

TEST_F(SynthControllerTest, ResetsLoadTheirValues) {
  u8* row = gSynthControllers.songValues[4][7];
  // 33 marks what a reset leaves alone, since neither reset loads that value.
  std::memset(row, 33, kSynthControllers);
  SynthSetLastKey(7, 4, 60);
  SynthResetChannel(7, 4, kSynthPartialReset);
  for (u32 c = 0; c < kSynthControllers; ++c) {
    u8 expect = 33;
    // 68 is absent from the list and keeps its value. So does 129, the low half of the pair whose
    // high half, 128, is set to 64.
    if (c == 1 || c == 33 || c == 64 || c == 65 || c == 66 || c == 67 || c == 69) expect = 0;
    if (c == 11 || c == 43) expect = 127;
    if (c == 128) expect = 64;
    EXPECT_EQ(row[c], expect) << "partial " << c;
  }
  EXPECT_EQ(SynthGetLastKey(7, 4), 255);
  SynthSetLastKey(7, 4, 60);
  SynthResetChannel(7, 4, kSynthFullReset);
  for (u32 c = 0; c < kSynthControllers; ++c) {
    u8 expect = 0;
    // Low halves are cleared by a full reset, so volume reads 127 x 128 = 16256 and not 16383.
    if (c == 7 || c == 11 || c == 98 || c == 99 || c == 100 || c == 101) expect = 127;
    if (c == 10 || c == 128 || c == 132) expect = 64;
    EXPECT_EQ(row[c], expect) << "full " << c;
  }
  EXPECT_EQ(SynthGetLastKey(7, 4), 255);
}

TEST_F(SynthControllerTest, WritesFlagTheRowsVoicesAndSet) {
  Macro(1, {WaitForever()});
  SynthVoice* a = VoiceOf(StartSong(1, 2, 3));
  SynthVoice* b = VoiceOf(StartSong(1, 2, 3));
  SynthVoice* other = VoiceOf(StartSong(1, 5, 3));
  SynthVoice* effect = VoiceOf(StartEffect(1));
  Step();
  // Starting and stepping may leave flags behind; they are cleared so that those found later come
  // from the write.
  for (SynthVoice* v : {a, b, other, effect}) {
    v->routingDirty = 0;
    v->controllersChanged = 0;
  }
  gSynthControllers.dirty[3][2] = 0;
  gSynthControllers.dirty[3][5] = 0;
  SynthSetChannelController(7, 2, 3, 100);
  for (const SynthVoice* v : {a, b}) {
    // All 13 routing bits are raised on both voices of channel 2 in set 3. The voice on channel 5
    // stays clear.
    EXPECT_EQ(v->routingDirty, 0x1FFF);
    EXPECT_EQ(v->controllersChanged, 1);
  }
  EXPECT_EQ(other->routingDirty, 0);
  EXPECT_EQ(gSynthControllers.dirty[3][2], 0xFFu);
  EXPECT_EQ(gSynthControllers.dirty[3][5], 0u);
  SynthFlagChannelDirty(5, 3, 0x100);
  EXPECT_EQ(gSynthControllers.dirty[3][5], 0x100u);
  // A voice's own controllers reach its private row.
  SynthSetVoiceController(effect, 10, -5);
  EXPECT_EQ(effect->routingDirty, 0x1FFF);
  // -5 is raised to 0 before it is stored.
  EXPECT_EQ(gSynthControllers.effectValues[SynthVoiceIndex(effect)][10], 0);
  SynthSetVoiceController(effect, 130, 5000);  // the first oscillator: read-only
  effect->lfo[0].value = -100;
  // An oscillator value is doubled around the centre of 8192: -100 reads as 7992, and the 5000
  // written has no effect.
  EXPECT_EQ(SynthGetVoiceController(effect, 130), 8192 - 200);
  effect->channel = 255;
  EXPECT_EQ(SynthGetVoiceController(effect, 7), 0);
}

TEST_F(SynthControllerTest, RoutingListsHoldFourEntries) {
  SynthRouting list{};
  ASSERT_NE(SynthAddRouting(&list, 7, 0x10000, 0, 0), nullptr);
  ASSERT_NE(SynthAddRouting(&list, 129, 0x8000, 1, 0), nullptr);
  ASSERT_NE(SynthAddRouting(&list, 129, 0x8000, 3, 1), nullptr);
  ASSERT_NE(SynthAddRouting(&list, 11, 0x4000, 2, 0), nullptr);
  // The fifth entry is refused with a null pointer and the four present stay as they were.
  EXPECT_EQ(SynthAddRouting(&list, 12, 0x4000, 2, 0), nullptr);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.entries[3].controller, 11);
  // With a last argument of 0 controller 129 is stored as 130. With 1 the number is kept and bit
  // 16 is added to the mode, as entry 2 shows.
  EXPECT_EQ(list.entries[1].controller, 130) << "mapped";
  EXPECT_EQ(list.entries[2].controller, 129) << "raw";
  EXPECT_EQ(list.entries[2].mode, 3 | 16);
  EXPECT_EQ(list.entries[1].scale, 0x8000u);
  // Mode 0 starts the list afresh.
  ASSERT_NE(SynthAddRouting(&list, 12, 0x4000, 0, 0), nullptr);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].controller, 12);
  EXPECT_EQ(sizeof(SynthRouting), 36u);
}

TEST_F(SynthControllerTest, InitRoutingWithoutAVoiceEmptiesStudioListsAndFlagsEverySet) {
  gSynthControllers.studioRouting[1][7][3].count = 3;
  // Set 7 and channel 15 are the last of their kind, so a loop that stops short would leave this
  // 0.
  gSynthControllers.dirty[7][15] = 0;
  SynthInitRouting(nullptr);
  EXPECT_EQ(gSynthControllers.studioRouting[1][7][3].count, 0);
  EXPECT_EQ(gSynthControllers.dirty[7][15], 0xFFu);
}

}  // namespace
