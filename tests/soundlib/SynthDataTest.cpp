// The sound data images read in place, and the shared utilities.
#include <vector>

#include "soundlib/SynthUtil.h"
#include "tests/soundlib/SynthTestSupport.h"

namespace {

// Writes each word high byte first, the order the id lists are read in, so a case below can be
// spelled as 16-bit words.
std::vector<u8> Words16(std::initializer_list<u16> words) {
  std::vector<u8> bytes;
  for (u16 w : words) bytes.insert(bytes.end(), {static_cast<u8>(w >> 8), static_cast<u8>(w)});
  return bytes;
}

std::vector<u16> Ids(const std::vector<u8>& list) {
  std::vector<u16> ids;
  SynthForEachId(list.data(), static_cast<u32>(list.size()), 0, [&](u16 id) { ids.push_back(id); });
  return ids;
}

// A word with bit 15 set starts a range and the next word is its last id, inclusive. Other words
// are single ids, and 0xFFFF ends the list. 0x8003, 0x0006 therefore names 3 to 6, while a range
// whose last id lies below its first names nothing.
TEST(SynthDataTest, IdListsNameSinglesAndRanges) {
  const struct {
    std::vector<u8> list;
    std::vector<u16> ids;
  } cases[] = {
      {Words16({0x8003, 0x0006, 0xFFFF}), {3, 4, 5, 6}},
      {Words16({0xC003, 0x0006, 0xFFFF}), {3, 4, 5, 6}},  // bit 14 of a range start is dropped
      {Words16({0x8006, 0x0003, 0xFFFF}), {}},
      {Words16({0xFFFF}), {}},
      {Words16({0x0007, 0x8001, 0x0002, 0x0009, 0xFFFF}), {7, 1, 2, 9}},
      {Words16({0x0005, 0x0006}), {5, 6}},  // no end: stops at the image's end
      {Words16({0x0005, 0x8001}), {5}},     // a range cut off by the end
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(c.list), c.ids);
  // A range up to 0xFFFF names the ids below 0xFFFF and ends.
  u32 count = 0;
  // 0xBFFE without its top two bits is 0x3FFE, so the ids run from 0x3FFE to 0xFFFE, 49153 of
  // them. A 16-bit counter compared inclusively with 0xFFFF would wrap to 0 and not stop.
  const std::vector<u8> wide = Words16({0xBFFE, 0xFFFF, 0xFFFF});
  SynthForEachId(wide.data(), static_cast<u32>(wide.size()), 0, [&](u16) { ++count; });
  EXPECT_EQ(count, 0xFFFFu - 0x3FFE);
}

// Formats 0, 1, 4 and 5 come in 8-byte frames of up to 14 samples, and a started frame counts
// whole: 15 samples need 2 frames, 16 bytes. Format 2 takes two bytes a sample, and the other
// values tried take one.
TEST(SynthDataTest, SampleByteCountsByFormat) {
  const struct {
    u32 format, samples, bytes;
  } cases[] = {{0, 15, 16}, {0, 14, 8}, {0, 0, 0}, {1, 28, 16}, {4, 29, 24},
               {5, 1, 8},   {2, 7, 14}, {3, 7, 7}, {6, 9, 9},   {255, 3, 3}};
  for (const auto& c : cases) EXPECT_EQ(SynthSampleBytes(c.format, c.samples), c.bytes) << c.format << "/" << c.samples;
}

TEST(SynthDataTest, ChainsEndAtTheEndWordOrTheImage) {
  // Project: groups 4 and 9 chained, then the end word.
  std::vector<u8> project(84, 0);
  // A record's first word is the image offset of the next record and its id is at offset 4. The
  // walk goes 0, 40, 80, where it meets the end word.
  SynthWrite32(&project[0], 40);
  SynthWrite16(&project[4], 4);
  SynthWrite32(&project[40], 80);
  SynthWrite16(&project[44], 9);
  SynthWrite32(&project[80], 0xFFFFFFFF);
  const u32 size = static_cast<u32>(project.size());
  EXPECT_EQ(SynthFindGroupRecord(project.data(), size, 4), 0);
  EXPECT_EQ(SynthFindGroupRecord(project.data(), size, 9), 40);
  EXPECT_EQ(SynthFindGroupRecord(project.data(), size, 5), -1);
  EXPECT_EQ(SynthFindGroupRecord(project.data(), 60, 9), -1);  // the record is cut off
  // Group 5 is in neither record, so the walk would go 0, 40, 0 without end if nothing bounded it.
  SynthWrite32(&project[40], 0);                               // a loop back to the start
  EXPECT_EQ(SynthFindGroupRecord(project.data(), size, 5), -1);
  const std::vector<u8> empty = Words16({0xFFFF, 0xFFFF});
  EXPECT_EQ(SynthFindGroupRecord(empty.data(), 4, 0xFFFF), -1);

  // Pool: a macro chain of two records; a layer record with its count.
  std::vector<u8> pool(80, 0);
  // The header holds one chain offset per kind. A pool record starts with its own size, which
  // leads to the next record, then its id at offset 4. Macro data follows at offset 8, so the
  // record at 16 has 12 - 8 = 4 bytes of data at 24.
  SynthWrite32(&pool[0], 16);   // macros
  SynthWrite32(&pool[4], 40);   // tables: empty
  SynthWrite32(&pool[8], 40);   // keymaps: empty
  SynthWrite32(&pool[12], 44);  // layers
  SynthWrite32(&pool[16], 12), SynthWrite16(&pool[20], 3);
  SynthWrite32(&pool[28], 8), SynthWrite16(&pool[32], 5);
  SynthWrite32(&pool[36], 0xFFFFFFFF);
  SynthWrite32(&pool[40], 0xFFFFFFFF);
  // A layer record has a count word at offset 8, so its data starts at 44 + 12 = 56. Its size is
  // 24 - 12 = 12, taken from the record and not from the count.
  SynthWrite32(&pool[44], 24), SynthWrite16(&pool[48], 0x8002), SynthWrite32(&pool[52], 0x10002);
  SynthWrite32(&pool[68], 0xFFFFFFFF);
  const u32 poolSize = static_cast<u32>(pool.size());
  SynthPoolObject o = SynthFindPoolObject(pool.data(), poolSize, kSynthPoolMacros, 3);
  EXPECT_EQ(o.data, pool.data() + 24);
  EXPECT_EQ(o.size, 4u);
  o = SynthFindPoolObject(pool.data(), poolSize, kSynthPoolMacros, 5);
  EXPECT_EQ(o.data, pool.data() + 36);
  EXPECT_EQ(o.size, 0u);
  EXPECT_EQ(SynthFindPoolObject(pool.data(), poolSize, kSynthPoolMacros, 6).data, nullptr);
  EXPECT_EQ(SynthFindPoolObject(pool.data(), poolSize, kSynthPoolTables, 3).data, nullptr);
  o = SynthFindPoolObject(pool.data(), poolSize, kSynthPoolLayers, 0x8002);
  EXPECT_EQ(o.data, pool.data() + 56);
  EXPECT_EQ(o.entryCount, 2u);  // the low 16 bits of the count word
  EXPECT_EQ(o.size, 12u);
  SynthWrite32(&pool[28], 4);  // a record below 8 bytes ends the chain
  EXPECT_EQ(SynthFindPoolObject(pool.data(), poolSize, kSynthPoolMacros, 5).data, nullptr);
}

// ---- Utilities -------------------------------------------------------------

TEST(SynthUtilTest, RandomSequenceFromStart) {
  // The state is a global, so it is set here to make the sequence repeatable. The results match
  // bits 6 to 21 of the new state: 0xA8351D63 >> 6 is 0x2A0D475, whose low half is 0xD475.
  gSynthRandomState = 1;
  EXPECT_EQ(SynthRandom(), 0xD475u);
  EXPECT_EQ(gSynthRandomState, 0xA8351D63u);
  EXPECT_EQ(SynthRandom(), 0x7651u);
  EXPECT_EQ(SynthRandom(), 0x6674u);
  EXPECT_EQ(gSynthRandomState, 0xF3199D3Bu);
}

// A period is 4096 phases. The values fit a quarter wave of 1024 steps read forward, then
// backward: 1023 and 1024 give the same peak, and 4095 gives 0 where a plain sine would give -6.
TEST(SynthUtilTest, SineOverAPeriod) {
  const struct {
    u32 phase;
    s32 value;
  } cases[] = {{0, 0}, {1023, 4095}, {1024, 4095}, {2048, 0}, {2049, -6}, {4095, 0}, {4096, 0}, {3072, -4095}, {1, 6}};
  for (const auto& c : cases) EXPECT_EQ(SynthSine(c.phase), c.value) << c.phase;
}

int g_compares = 0;
int CompareU16(const void* key, const void* entry) {
  ++g_compares;
  // Both values are widened to int before subtracting, so a key below the entry gives a negative
  // result.
  return int{*static_cast<const u16*>(key)} - int{*static_cast<const u16*>(entry)};
}

TEST(SynthUtilTest, BisectFindsEveryEntryAndNothingInAnEmptyTable) {
  const u16 table[] = {2, 5, 9, 14, 20};
  g_compares = 0;
  u16 key = 5;
  EXPECT_EQ(SynthBisect(&key, table, 0, 2, CompareU16), nullptr);
  EXPECT_EQ(g_compares, 0);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(SynthBisect(&table[i], table, 5, 2, CompareU16), &table[i]);
  for (u16 missing : {0, 3, 21}) EXPECT_EQ(SynthBisect(&missing, table, 5, 2, CompareU16), nullptr) << missing;
}

TEST(SynthUtilTest, TimeAndRateConversions) {
  // 768 ticks at tempo 6144: (768 << 16) / 6144 = 8192, then 8192 * 1000 >> 5 = 256000. At 256
  // clock units per millisecond that is one second. The call returns the tempo and replaces the
  // time in place.
  u32 time = 768;
  EXPECT_EQ(SynthTicksToClock(&time, 255, 0), 6144u);
  EXPECT_EQ(time, 256000u);
  time = 10;
  gSynthTrackTempo[3][0] = 0;
  EXPECT_EQ(SynthTicksToClock(&time, 3, 0), 0u);  // a song row of tempo 0 divides as 1
  EXPECT_EQ(time, ((10u << 16) / 1u) * 1000u >> 5);
  time = 5;
  SynthMsToClock(&time);
  EXPECT_EQ(time, 1280u);
  EXPECT_EQ(SynthClockToMs(1280 + 255), 5u);
  EXPECT_EQ(SynthRateToPitch(32000), 4096u);
  EXPECT_EQ(SynthRateToPitch(16000), 2048u);
  // 4096 stands for 32000 Hz. 44100 * 4096 / 32000 is 5644.8, and the fraction is dropped.
  EXPECT_EQ(SynthRateToPitch(44100), 5644u);
}

}  // namespace
