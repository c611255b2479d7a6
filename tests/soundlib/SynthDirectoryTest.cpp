// Object directories and group activation, on projects made by zmtool's
// generator, and hostile images.
#include <functional>
#include <string>
#include <vector>

#include "tests/soundlib/SynthTestSupport.h"

namespace {

using namespace synthtest;

// Group 0 lists macro 4 and sample 99, which have no definition, and sample 11 is listed by group
// 1 alone. Macros 0x41 and 0x81 fall in other buckets of 64 than macros 1 and 3. Tests count on
// these gaps and on the order of the samples, so a change here moves expected addresses and
// counts.
const char* const kDirectoryProject = R"(
group 0 effect
  macros 1 3-4 0x41 0x81
  samples 2 7 9 99
  tables 5
  keymaps 6
  layers 8
  effect 0 Beep 1 limit=2 priority=50 volume=100 pan=30 key=60
  effect 3 Boop keymap:6
group 1 song
  macros 1
  samples 11
  program 0 1 priority=70
  song 4
  channel 0 program=0 volume=100
macro 1
  cmd 0x10 b0=1 b6b7=0x1234
  cmd 0x00
macro 3
  cmd 0x11
macro 0x41
  cmd 0x12
macro 0x81
  cmd 0x13
table 5 adsr 1 2 3 4
keymap 6
  key 60 1 transpose=2
layer 8
  entry 1 low=0 high=60
  entry 3 low=61 high=127
sample 2 format=0 rate=32000 wave=sine frequency=440 amplitude=10000 length=15
sample 7 format=2 rate=16000 key=48 wave=square frequency=100 amplitude=5000 length=100 loop=10:50
sample 9 format=3 rate=8000 wave=noise amplitude=3000 length=33
sample 11 format=3 rate=8000 wave=saw frequency=50 amplitude=3000 length=64
)";

class SynthDirectoryTest : public SynthFixture {
 protected:
  // Reads the bytes back from ARAM, so that a test compares what the upload really stored with the
  // image it came from.
  static std::vector<u8> ReadARAM(u32 address, u32 size) {
    std::vector<u8> bytes(size);
    HostARRead(address, bytes.data(), size);
    return bytes;
  }
};

TEST_F(SynthDirectoryTest, GeneratedProjectIsPushedAndItsObjectsFound) {
  const Project p(Generate(kDirectoryProject));
  Start();
  const u32 base = ARGetBaseAddress();
  ASSERT_EQ(p.Push(0), 1u);
  EXPECT_EQ(gSynthARAM.low.pending, 0);  // the uploads are done on return
  EXPECT_EQ(gSynthGroups.count, 1);
  // Group 0 is the first record in the project, so its address is that of the image itself. The
  // group entry points into the caller's image, which must outlive the group.
  EXPECT_EQ(gSynthGroups.groups[0].record, p.project.data);
  EXPECT_EQ(gSynthGroups.groups[0].sampleDirectory, p.directory.data);

  u32 size = 0;
  const u8* macro = SynthFindMacro(1, &size);
  ASSERT_NE(macro, nullptr);
  // Two commands of 8 bytes each. The command number sits in byte 3, and b6b7 is stored high byte
  // first.
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::vector<u8>(macro, macro + 8), (std::vector<u8>{1, 0, 0, 0x10, 0, 0, 0x12, 0x34}));
  EXPECT_EQ(SynthFindMacro(4), nullptr);  // listed, not in the pool: registered without data
  // Macros 1, 3, 4, 0x41 and 0x81. Macro 4 takes up an entry although a lookup returns null for
  // it.
  EXPECT_EQ(gSynthDirectories.macroCount, 5);
  EXPECT_EQ(SynthFindMacro(0x41)[3], 0x12);
  EXPECT_EQ(SynthFindMacro(0x81)[3], 0x13);
  EXPECT_EQ(SynthFindMacro(2), nullptr);
  const u8* table = SynthFindTable(5, &size);
  ASSERT_NE(table, nullptr);
  // The four adsr values are 16-bit words with the low byte first, unlike the big-endian ids and
  // offsets in the same images.
  EXPECT_EQ(std::vector<u8>(table, table + 8), (std::vector<u8>{1, 0, 2, 0, 3, 0, 4, 0}));
  // Keymap ids carry 0x4000 and layer ids 0x8000, so keymap 6 of the spec is looked up as 0x4006
  // and layer 8 as 0x8008.
  const u8* keymap = SynthFindKeymap(0x4006, &size);
  ASSERT_NE(keymap, nullptr);
  // 128 keys of 8 bytes each. A key the spec does not set holds 0xFFFF in place of an object id.
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(SynthRead16(keymap + 8 * 60), 1);
  EXPECT_EQ(SynthRead16(keymap + 8 * 59), 0xFFFF);
  u16 entries = 0;
  const u8* layer = SynthFindLayer(0x8008, &entries);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(entries, 2);
  // Layer entries are 12 bytes long, so this is the macro id of the second entry.
  EXPECT_EQ(SynthRead16(layer + 12), 3);
  const u8* effect = SynthFindEffect(3);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(SynthRead16(effect + 2), 0x4006);
  EXPECT_EQ(effect[9], 31);
  EXPECT_EQ(SynthFindEffect(0)[9], 31);
  EXPECT_EQ(SynthFindEffect(0)[5], 50);
  // Numbers 1 and 2 lie between the defined effects 0 and 3 but have no entry of their own, so the
  // lookup must match the id and not index the table.
  EXPECT_EQ(SynthFindEffect(1), nullptr);

  // Samples: in list order from base + 1280, each in whole 32-byte blocks.
  SynthSampleDescription d;
  ASSERT_EQ(SynthFindSample(2, &d), 0);
  EXPECT_EQ(d.address, base + 1280);
  EXPECT_EQ(d.format, 0);
  EXPECT_EQ(d.length, 15u);
  // The key is in the top byte and the rate in the low 24 bits. The spec gives sample 2 no key,
  // which yields 60.
  EXPECT_EQ(d.rateAndKey, (60u << 24) | 32000);
  ASSERT_NE(d.adpcmInfo, nullptr);
  EXPECT_EQ(d.adpcmInfo[2], p.samples.data[0]);  // the first frame's header byte
  ASSERT_EQ(SynthFindSample(7, &d), 0);
  // Sample 2 needs 16 bytes for its 15 samples but takes a whole 32-byte block: 1280 + 32 = 1312.
  EXPECT_EQ(d.address, base + 1312);
  EXPECT_EQ(d.adpcmInfo, nullptr);
  EXPECT_EQ(d.loopStart, 10u);
  EXPECT_EQ(d.loopLength, 50u);
  EXPECT_EQ(ReadARAM(d.address, 200), std::vector<u8>(p.samples.data + 32, p.samples.data + 232));
  ASSERT_EQ(SynthFindSample(9, &d), 0);
  // Sample 7 holds 100 two-byte samples, 200 bytes, rounded up to 224. The 33 bytes of sample 9
  // take 64 in the same way.
  EXPECT_EQ(d.address, base + 1312 + 224);
  EXPECT_EQ(gSynthARAM.sampleTop, base + 1312 + 224 + 64);
  EXPECT_EQ(SynthFindSample(11, &d), -1);     // in the directory, not in this group: not uploaded
  EXPECT_EQ(SynthFindSample(99, &d), -1);     // in no directory: skipped
  EXPECT_EQ(SynthRead16(p.Entry(0) + 2), 1);  // sample 2's use count, written big-endian
  // The push writes the use count and the ARAM address into the caller's directory image, at
  // offsets 2 and 8 of the entry. The image must therefore be writable.
  EXPECT_EQ(SynthRead32(p.Entry(0) + 8), base + 1280);
}

TEST_F(SynthDirectoryTest, SameGroupTwiceAddsUsesButOneEffectTable) {
  const Project p(Generate(kDirectoryProject));
  Start();
  ASSERT_EQ(p.Push(0), 1u);
  const u32 top = gSynthARAM.sampleTop;
  ASSERT_EQ(p.Push(0), 1u);
  // Each push adds a group entry, even for a group that is already there. The objects and samples
  // behind it are shared and only gain a use.
  EXPECT_EQ(gSynthGroups.count, 2);
  EXPECT_EQ(gSynthDirectories.effectTableCount, 1);
  EXPECT_EQ(gSynthDirectories.sampleDirectoryCount, 1);
  EXPECT_EQ(gSynthARAM.sampleTop, top);  // nothing uploaded again
  EXPECT_EQ(SynthRead16(p.Entry(0) + 2), 2);
  EXPECT_EQ(gSynthDirectories.macros[0].uses, 2);
  // A song group registers no effect table.
  ASSERT_EQ(p.Push(1), 1u);
  EXPECT_EQ(gSynthDirectories.effectTableCount, 1);
  EXPECT_EQ(gSynthGroups.count, 3);
}

TEST_F(SynthDirectoryTest, RefusedPushesChangeNothing) {
  const Project p(Generate(kDirectoryProject));
  EXPECT_EQ(p.Push(0), 0u);  // before SynthInit
  EXPECT_EQ(SynthRead16(p.Entry(0) + 2), 0);
  Start();
  EXPECT_EQ(p.Push(5), 0u);  // a group the project does not hold
  EXPECT_EQ(gSynthGroups.count, 0);
  // The unknown group leaves no sample directory behind either, though the push was handed a valid
  // one.
  EXPECT_EQ(gSynthDirectories.sampleDirectoryCount, 0);
  const std::vector<u8> none = {0xFF, 0xFF, 0xFF, 0xFF};
  // This project holds the end word alone. Group 0xFFFF matches that word's halves and must still
  // count as not found.
  const Image empty = Place(none);
  EXPECT_EQ(SynthPushGroup(empty.data, empty.size, 0xFFFF, p.samples.data, p.samples.size, p.directory.data,
                           p.directory.size, p.pool.data, p.pool.size),
            0u);
  for (u32 i = 0; i < kSynthMaxGroups; ++i) ASSERT_EQ(p.Push(1), 1u) << i;
  EXPECT_EQ(p.Push(1), 0u);  // the 129th
  EXPECT_EQ(gSynthGroups.count, 128);
}

TEST_F(SynthDirectoryTest, RegisterAndUnregisterCountUses) {
  Start();
  static const u8 data[4] = {};
  // Registering returns 1 only when it makes a new entry. A repeated id returns 0 but still gains
  // a use, so the return value alone does not tell a repeat from a refusal.
  EXPECT_EQ(SynthRegisterMacro(9, data, 4), 1u);
  EXPECT_EQ(SynthRegisterMacro(9, data, 4), 0u);
  EXPECT_EQ(gSynthDirectories.macroCount, 1);
  EXPECT_EQ(gSynthDirectories.macros[0].uses, 2);
  // Unregistering returns 1 only when the entry goes away. Here one of two uses remains, so it
  // returns 0 and the macro can still be found; an unknown id also returns 0.
  EXPECT_EQ(SynthUnregisterMacro(9), 0u);
  EXPECT_EQ(SynthFindMacro(9), data);
  SynthUnregisterMacro(9);
  EXPECT_EQ(SynthFindMacro(9), nullptr);
  EXPECT_EQ(gSynthDirectories.macroCount, 0);
  EXPECT_EQ(SynthRegisterTable(3, data, 4), 1u);
  EXPECT_EQ(SynthUnregisterTable(4), 0u);
  EXPECT_EQ(SynthUnregisterTable(3), 1u);
  EXPECT_EQ(SynthUnregisterKeymap(0x4001), 0u);

  // Buckets: whatever the order, each macro is found in its own run.
  const std::vector<std::vector<u16>> orders = {{0x41, 0x81}, {0x81, 0x41}, {0x81, 0x42, 0x41, 0x80, 0x02}};
  for (const std::vector<u16>& order : orders) {
    // Each order needs empty directories. A macro left over from the order before would keep an
    // extra use and survive the single unregister below.
    Start();
    // id & 3 keeps the pointer inside the 4-byte array and gives neighbours in one bucket
    // different data, so returning the wrong neighbour shows up.
    for (u16 id : order) SynthRegisterMacro(id, data + (id & 3), 1);
    for (u16 id : order) EXPECT_EQ(SynthFindMacro(id), data + (id & 3)) << id;
    EXPECT_EQ(gSynthDirectories.buckets[1].count + gSynthDirectories.buckets[2].count,
              std::count_if(order.begin(), order.end(), [](u16 id) { return id >> 6 == 1 || id >> 6 == 2; }));
    EXPECT_EQ(SynthFindMacro(0x43), nullptr);
    SynthUnregisterMacro(order.front());
    EXPECT_EQ(SynthFindMacro(order.front()), nullptr);
    // Removing an entry must leave the other buckets' runs intact, so the remaining macros are
    // looked up again.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_EQ(SynthFindMacro(order[i]), data + (order[i] & 3));
  }
}

TEST_F(SynthDirectoryTest, FullDirectoriesRefuseNewIds) {
  Start();
  // Static storage lets the lambdas below use the array without capturing it.
  static const u8 data[1] = {};
  const struct {
    const char* what;
    u32 capacity;
    std::function<u32(u16)> add;
    std::function<bool(u16)> found;
  } cases[] = {
      {"macros", kSynthMaxMacros, [](u16 id) { return SynthRegisterMacro(id, data, 1); },
       [](u16 id) { return SynthFindMacro(id) != nullptr; }},
      {"keymaps", kSynthMaxKeymaps, [](u16 id) { return SynthRegisterKeymap(id, data, 1); },
       [](u16 id) { return SynthFindKeymap(id) != nullptr; }},
      {"layers", kSynthMaxLayers, [](u16 id) { return SynthRegisterLayer(id, data, 1, 1); },
       [](u16 id) { return SynthFindLayer(id, nullptr) != nullptr; }},
      {"tables", kSynthMaxTables, [](u16 id) { return SynthRegisterTable(id, data, 1); },
       [](u16 id) { return SynthFindTable(id) != nullptr; }},
  };
  for (const auto& c : cases) {
    // Only even ids are used, so the odd id 1 is new and belongs between entries that are already
    // there.
    for (u32 i = 0; i < c.capacity; ++i) ASSERT_EQ(c.add(static_cast<u16>(2 * i)), 1u) << c.what << i;
    EXPECT_EQ(c.add(1), 0u) << c.what;
    EXPECT_FALSE(c.found(1)) << c.what;
    // Both the refused id 1 and the known id 0 return 0 here. The lookup of id 1 above is what
    // tells a refusal from an added use.
    EXPECT_EQ(c.add(0), 0u) << c.what;  // a known id still gains a use
    EXPECT_TRUE(c.found(2 * (c.capacity - 1))) << c.what;
  }
  u8 effects[10] = {};
  for (u32 i = 0; i < kSynthMaxEffectTables; ++i) {
    ASSERT_EQ(SynthRegisterEffectTable(static_cast<u16>(i), effects, 1), 1u);
  }
  // 500 is a new id only while kSynthMaxEffectTables is at most 500, because the loop used the ids
  // from 0 up to that limit.
  EXPECT_EQ(SynthRegisterEffectTable(500, effects, 1), 0u);
  // An entry filled with 0xFF ends a directory, so each of these holds no samples. They have equal
  // contents and are told apart by address alone.
  std::vector<std::vector<u8>> dirs(kSynthMaxSampleDirectories + 1, std::vector<u8>(32, 0xFF));
  for (u32 i = 0; i < kSynthMaxSampleDirectories; ++i) {
    ASSERT_EQ(SynthRegisterSampleDirectory(dirs[i].data(), 32, nullptr, 0), 1u);
  }
  // A directory that is already there is accepted even when the table is full. Unlike a repeated
  // macro id, it returns 1.
  EXPECT_EQ(SynthRegisterSampleDirectory(dirs[0].data(), 32, nullptr, 0), 1u);  // already there
  EXPECT_EQ(SynthRegisterSampleDirectory(dirs.back().data(), 32, nullptr, 0), 0u);
}

TEST_F(SynthDirectoryTest, FirstRegisteredDirectoryAndEffectTableWin) {
  // Sample 7 and effect 0 clash with the first project, while sample 6 and effect 5 are new.
  // Sample 6 is in the directory but not in the group's list, so the push registers it without
  // uploading it.
  const char* const other = R"(
group 3 effect
  samples 7
  effect 0 Other 2
  effect 5 Five 2
sample 6 format=3 rate=8000 wave=saw frequency=50 amplitude=3000 length=32
sample 7 format=3 rate=8000 wave=saw frequency=50 amplitude=3000 length=32
)";
  const Project a(Generate(kDirectoryProject));
  const Project b(Generate(other));
  Start();
  const u32 base = ARGetBaseAddress();
  ASSERT_EQ(a.Push(0), 1u);
  const u32 top = gSynthARAM.sampleTop;
  ASSERT_EQ(b.Push(3), 1u);
  // 0xFFFF in the use count field marks an entry whose id an earlier directory already holds. The
  // use from this push goes to the first directory's entry instead, which rises to 2.
  EXPECT_EQ(SynthRead16(b.Entry(1) + 2), 0xFFFF);  // id 7: the first directory keeps it
  EXPECT_EQ(SynthRead16(b.Entry(0) + 2), 0);       // id 6 is new
  EXPECT_EQ(gSynthARAM.sampleTop, top);            // 7 was not uploaded again
  EXPECT_EQ(SynthRead16(a.Entry(1) + 2), 2);
  SynthSampleDescription d;
  ASSERT_EQ(SynthFindSample(7, &d), 0);
  EXPECT_EQ(d.address, base + 1312);
  // Effect 0 names macro 1 in the first project and macro 2 in this one. Effect 5 is missing from
  // the first table, so the search has to go on to the second.
  EXPECT_EQ(SynthRead16(SynthFindEffect(0) + 2), 1);  // the first table's entry
  EXPECT_NE(SynthFindEffect(5), nullptr);

  // The first retention of 6 uploads it; the last release frees it.
  EXPECT_EQ(SynthRetainSample(6), 1u);
  // Sample 6 is 32 one-byte samples, exactly one block. The second retention finds it loaded and
  // leaves the top alone.
  EXPECT_EQ(gSynthARAM.sampleTop, top + 32);
  EXPECT_EQ(SynthRetainSample(6), 1u);
  EXPECT_EQ(gSynthARAM.sampleTop, top + 32);
  EXPECT_EQ(SynthReleaseSampleRef(6), 1u);
  EXPECT_EQ(gSynthARAM.sampleTop, top + 32);
  // Sample 6 was uploaded last, so freeing it brings the top back to exactly where it stood.
  EXPECT_EQ(SynthReleaseSampleRef(6), 1u);
  EXPECT_EQ(gSynthARAM.sampleTop, top);
  EXPECT_EQ(SynthReleaseSampleRef(99), 0u);
}

// Group 1 uses the directory that the first push registered, but sample 11 is uploaded only now.
// The bytes must come from the data given to this push, not from the pointer kept from the first.
TEST_F(SynthDirectoryTest, LaterPushUploadsFromItsOwnSampleData) {
  const SndProjectFiles files = Generate(kDirectoryProject);
  const Project p(files);
  Start();
  ASSERT_EQ(p.Push(0), 1u);
  std::memset(p.samples.data, 0xEE, p.samples.size);  // the engine freed the first push's data
  const Image fresh = Place(files.sampleData);
  // Calls the function directly because Project's Push would not pass the fresh copy of the sample
  // data.
  ASSERT_EQ(SynthPushGroup(p.project.data, p.project.size, 1, fresh.data, fresh.size, p.directory.data,
                           p.directory.size, p.pool.data, p.pool.size),
            1u);
  SynthSampleDescription d;
  ASSERT_EQ(SynthFindSample(11, &d), 0);
  // Entry 3 is sample 11, and the word at offset 4 of an entry is its offset into the sample data.
  // Its 64 one-byte samples make up the 64 bytes compared below.
  const u32 offset = SynthRead32(p.Entry(3) + 4);
  EXPECT_EQ(ReadARAM(d.address, 64), std::vector<u8>(fresh.data + offset, fresh.data + offset + 64));
}

TEST_F(SynthDirectoryTest, FindSampleWithoutAdpcmInformationClearsTheStaleWord) {
  const Project p(Generate(kDirectoryProject));
  Start();
  ASSERT_EQ(p.Push(0), 1u);
  // The same description is used for both lookups on purpose. The second must overwrite the
  // pointer that the first one left in it.
  SynthSampleDescription d;
  ASSERT_EQ(SynthFindSample(2, &d), 0);
  ASSERT_NE(d.adpcmInfo, nullptr);
  SynthWrite32(p.Entry(0) + 28, 0);  // an ADPCM sample without its record
  ASSERT_EQ(SynthFindSample(2, &d), 0);
  EXPECT_EQ(d.adpcmInfo, nullptr);
}

// ---- Hostile images ----------------------------------------------------------

struct Hostile {
  const char* what;
  // Works on a fresh copy of the good files, so the damage of one case does not carry over to the
  // next.
  std::function<void(SndProjectFiles&)> damage;
  u32 result;
  // Looks at what the push left registered. It is null for the cases where the push is refused.
  std::function<void()> check;
};

TEST_F(SynthDirectoryTest, HostileImagesFailOrLoseOnlyTheBadPart) {
  const SndProjectFiles good = Generate(kDirectoryProject);
  const u32 groupRecord = 0;
  auto put32 = [](std::vector<u8>& v, u32 at, u32 x) { SynthWrite32(v.data() + at, x); };
  // Entries follow the order of the samples in the spec: 0 is sample 2, 1 is sample 7, 2 is sample
  // 9 and 3 is sample 11.
  auto sampleEntry = [](u32 index) { return 32 * index; };
  const Hostile cases[] = {
      {"no groups", [&](SndProjectFiles& f) { put32(f.project, 0, 0xFFFFFFFF); }, 0, nullptr},
      // Group 0 renamed, so the walk goes on past it.
      {"the chain loops", [&](SndProjectFiles& f) { SynthWrite16(&f.project[4], 5), put32(f.project, 40, 0); }, 0,
       nullptr},
      {"the chain leaves the image",
       [&](SndProjectFiles& f) { SynthWrite16(&f.project[4], 5), put32(f.project, 0, 0x7FFFFFF0); }, 0, nullptr},
      {"the record is cut off", [&](SndProjectFiles& f) { f.project.resize(30); }, 0, nullptr},
      {"lists past the image",
       [&](SndProjectFiles& f) {
         // Covers the five list offsets at 8, 12, 16, 20 and 24. It stops before 28, the effect
         // table's offset, which has cases of its own.
         for (u32 at = 8; at < 28; at += 4) put32(f.project, groupRecord + at, 0xFFFFFFF0);
       },
       1, [] { EXPECT_EQ(gSynthDirectories.macroCount, 0); }},
      {"a list without its end",
       [&](SndProjectFiles& f) {
         // The single id 1, then the start of a range whose last id is missing. Macro 1 must still
         // be registered before the list breaks off.
         f.project.insert(f.project.end(), {0x00, 0x01, 0x80, 0x03});
         put32(f.project, 8, static_cast<u32>(f.project.size() - 4));
       },
       1, [] { EXPECT_NE(SynthFindMacro(1), nullptr); }},
      {"pool record of size 0", [&](SndProjectFiles& f) { put32(f.pool, SynthRead32(f.pool.data()), 0); }, 1,
       [] {
         // The broken record is the first in the macro chain, so the walk ends there and finds no
         // macro data. The ids come from the group's list and are registered all the same, hence
         // the count of 5.
         EXPECT_EQ(SynthFindMacro(1), nullptr);
         EXPECT_EQ(gSynthDirectories.macroCount, 5);
       }},
      {"pool record below 8 bytes", [&](SndProjectFiles& f) { put32(f.pool, SynthRead32(f.pool.data()), 6); }, 1,
       [] { EXPECT_EQ(SynthFindMacro(3), nullptr); }},
      {"pool record past the image", [&](SndProjectFiles& f) { put32(f.pool, SynthRead32(f.pool.data()), 0x7FFFFFF0); },
       1, [] { EXPECT_EQ(SynthFindMacro(1), nullptr); }},
      {"pool header past the image", [&](SndProjectFiles& f) { f.pool.resize(6); }, 1,
       [] { EXPECT_EQ(SynthFindMacro(1), nullptr); }},
      {"directory without a terminator", [&](SndProjectFiles& f) { f.sampleDirectory.resize(4 * 32); }, 1,
       [] {
         SynthSampleDescription d;
         // Sample 7 is 16-bit PCM and needs no ADPCM record, so it survives the cut at four
         // entries.
         EXPECT_EQ(SynthFindSample(7, &d), 0);
         EXPECT_EQ(SynthFindSample(2, &d), -1);  // its ADPCM record was cut off with the rest
       }},
      {"sample data outside the image",
       [&](SndProjectFiles& f) { put32(f.sampleDirectory, sampleEntry(1) + 4, 0x7FFFFF00); }, 1,
       [] {
         SynthSampleDescription d;
         EXPECT_EQ(SynthFindSample(7, &d), -1);
         // Sample 9 comes after the bad entry in the list, so one sample that cannot be loaded
         // must not stop the ones behind it.
         EXPECT_EQ(SynthFindSample(9, &d), 0);
       }},
      {"a sample longer than the image",
       [&](SndProjectFiles& f) { put32(f.sampleDirectory, sampleEntry(1) + 16, 0x02FFFFFF); }, 1,
       [] {
         // The word at offset 16 keeps the format in its top byte and the length below it.
         // 0x02FFFFFF leaves format 2 unchanged and claims 16777215 samples, far more than the
         // image holds.
         SynthSampleDescription d;
         EXPECT_EQ(SynthFindSample(7, &d), -1);
       }},
      {"loop past the image", [&](SndProjectFiles& f) { put32(f.sampleDirectory, sampleEntry(1) + 24, 0xFFFFF0); }, 1,
       [] {
         SynthSampleDescription d;
         EXPECT_EQ(SynthFindSample(7, &d), -1);
       }},
      {"ADPCM record past the directory",
       [&](SndProjectFiles& f) {
         // The record would start inside the directory, but only 8 bytes remain there, so checking
         // the start offset alone is not enough.
         put32(f.sampleDirectory, sampleEntry(0) + 28, static_cast<u32>(f.sampleDirectory.size() - 8));
       },
       1,
       [] {
         SynthSampleDescription d;
         EXPECT_EQ(SynthFindSample(2, &d), -1);
       }},
      {"effect count larger than its table",
       [&](SndProjectFiles& f) { SynthWrite16(f.project.data() + SynthRead32(f.project.data() + 28), 0xFFFF); }, 1,
       [] { EXPECT_EQ(gSynthDirectories.effectTableCount, 1); }},  // cut to the image
      {"effect table past the image", [&](SndProjectFiles& f) { put32(f.project, 28, 0xFFFFFFFE); }, 1,
       [] { EXPECT_EQ(gSynthDirectories.effectTableCount, 0); }},
  };
  for (const Hostile& c : cases) {
    // The test framework runs SetUp once per test, not once per case, so it is called here to give
    // each case a fresh fixture.
    SetUp();
    SndProjectFiles files = good;
    c.damage(files);
    // Project, pool and directory in exact-size host blocks, so a read past
    // them is caught; the sample data where transfers can reach it.
    std::vector<u8> project = files.project, pool = files.pool, directory = files.sampleDirectory;
    const Image samples = Place(files.sampleData);
    Start();
    EXPECT_EQ(SynthPushGroup(project.data(), static_cast<u32>(project.size()), 0, samples.data, samples.size,
                             directory.data(), static_cast<u32>(directory.size()), pool.data(),
                             static_cast<u32>(pool.size())),
              c.result)
        << c.what;
    // Checked after refused pushes too, as no transfer may still be reading a case's sample data
    // when the next case begins.
    EXPECT_EQ(gSynthARAM.low.pending, 0) << c.what;
    if (c.check) {
      SCOPED_TRACE(c.what);
      c.check();
    }
  }
}

// Macro ids have 14 bits (the 256 buckets of 64): a project naming a larger
// one, in a group's list or as a macro's child, loads without it.
TEST_F(SynthDirectoryTest, MacroIdsPastTheBucketsNameNoMacro) {
  // 256 buckets of 64 cover the ids 0 to 16383, while 20000 >> 6 is 312, past the last bucket. The
  // first spec names the id in the group's list, the second in a command of macro 1.
  const char* const specs[] = {
      "group 0 effect\n  macros 20000\n  effect 0 beep 1\n",
      "group 0 effect\n  macros 1\n  effect 0 beep 1\nmacro 1\n  cmd 0x08 b0b1=20000\n  cmd 0x00\n",
  };
  for (const char* spec : specs) {
    SCOPED_TRACE(spec);
    SetUp();
    const Project p(Generate(spec));
    Start();
    EXPECT_EQ(p.Push(0), 1u);
    EXPECT_EQ(SynthFindMacro(20000), nullptr);
    EXPECT_EQ(SynthFindMacro(0xFFFF), nullptr);
    // Both calls return 0 and must reject the id before it is used to pick a bucket.
    EXPECT_EQ(SynthRegisterMacro(20000, nullptr, 0), 0u);
    EXPECT_EQ(SynthUnregisterMacro(20000), 0u);
  }
  EXPECT_TRUE(SynthMacroIdValid(16383));
  EXPECT_FALSE(SynthMacroIdValid(16384));
}

// ---- Id lists that span the whole range -------------------------------------

// What the object directories hold: per kind, each entry's id, uses and data
// (as an offset into the pool), then each sample entry's uses and address.
std::vector<u64> DirectoryState(const Project& p) {
  std::vector<u64> state;
  const SynthDirectories& d = gSynthDirectories;
  const struct {
    const SynthObjectEntry* entries;
    u16 count;
  } kinds[] = {
      {d.macros, d.macroCount}, {d.tables, d.tableCount}, {d.keymaps, d.keymapCount}, {d.layers, d.layerCount}};
  for (const auto& kind : kinds) {
    // The count goes in ahead of the entries, so an entry that moved from one kind to another
    // cannot produce the same sequence.
    state.push_back(kind.count);
    for (u32 e = 0; e < kind.count; ++e) {
      const SynthObjectEntry& entry = kind.entries[e];
      // 0xFFFFFFFF marks an id registered without data. Subtracting the pool's address from a null
      // pointer has no defined result, so that case is split off.
      const u64 at = entry.data == nullptr ? 0xFFFFFFFF : static_cast<u64>(entry.data - p.pool.data);
      state.insert(state.end(), {entry.id, entry.uses, at, entry.size, entry.entryCount});
    }
  }
  for (u32 e = 0; e < SynthCountSampleEntries(p.directory.data, p.directory.size); ++e) {
    state.push_back(SynthRead16(p.Entry(e) + kSynthSampleUses));
    // Addresses depend on the order of the uploads, so comparing them also shows that the samples
    // were loaded in the same sequence.
    state.push_back(SynthRead32(p.Entry(e) + kSynthSampleAddress));
  }
  return state;
}

// A group's lists registered one id at a time, as a push did before runs
// were registered whole: the reference the push is held to.
void RegisterIdById(const Project& p, u16 group) {
  // The group must exist: the lookup returns -1 for an unknown one, which would put the record in
  // front of the image.
  const u8* record = p.project.data + SynthFindGroupRecord(p.project.data, p.project.size, group);
  // The directory has to be registered before the samples are retained, because a retention looks
  // its id up there.
  SynthRegisterSampleDirectory(p.directory.data, p.directory.size, p.samples.data, p.samples.size);
  const SynthSampleDirectoryEntry data{p.directory.data, p.directory.size, p.samples.data, p.samples.size, 0};
  SynthForEachId(p.project.data, p.project.size, SynthRead32(record + kSynthGroupSamples),
                 [&](u16 id) { SynthRetainSample(id, &data); });
  const u32 lists[][2] = {{kSynthGroupMacros, kSynthKindMacro},
                          {kSynthGroupTables, kSynthKindTable},
                          {kSynthGroupKeymaps, kSynthKindKeymap},
                          {kSynthGroupLayers, kSynthKindLayer}};
  for (const auto& list : lists) {
    SynthForEachId(p.project.data, p.project.size, SynthRead32(record + list[0]),
                   [&](u16 id) { SynthRegisterObject(id, p.pool.data, p.pool.size, list[1], 0); });
  }
  // A push returns with its uploads finished, so the reference waits as well before the two states
  // are compared.
  SynthWaitSampleTransfers();
}

// Lists of ranges up to the whole id range (found by fuzzing:
// snd/table-range-1.bin, snd/table-ranges-256.bin took seconds per load):
// a push registers what the ids one by one would (the directories fill, the
// ids past a full one add uses to the entries there), with work bounded by
// the objects held, not by the ranges' span.
TEST_F(SynthDirectoryTest, WholeRangeListsRegisterWhatTheIdsOneByOneWould) {
  const std::string objects =
      "macro 1\n  cmd 0x00\nmacro 3000\n  cmd 0x00\ntable 5 adsr 1 2 3 4\ntable 3000 adsr 1 2 3 4\n"
      "keymap 6\n  key 60 1\nlayer 8\n  entry 1 low=0 high=60\n"
      "sample 2 format=2 rate=16000 wave=square frequency=100 amplitude=5000 length=100\n"
      "sample 9 format=3 rate=8000 wave=noise amplitude=3000 length=33\n";
  // A range's first id stops at 0x3FFF because the list format has no bits for more, and its last
  // at 65534 because 0xFFFF ends a list. The mixed lists overlap, repeat ids and cross the 0x4000
  // and 0x8000 borders between the kinds.
  const char* const lists[] = {
      "  tables 0-65534\n",
      "  macros 0-65534\n",
      "  keymaps 0-65534\n",
      "  layers 0-65534 0x3FF0-0x8010\n",
      "  samples 0-65534 2 1-9\n",
      "  tables 5 3000 0x3FFF-65534 4-6 0-65534 5\n  macros 3000 1-2 0-65534\n",
      "  keymaps 6 0x4006 0-3 0x3FFE-0x4100\n  layers 8 0x7008 0x3FFF-65534\n",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    SetUp();
    // Group 1 first, so that the ranges also meet entries already there.
    const Project p(Generate(std::string("group 0 effect\n") + list + "group 1 song\n  tables 3000 7\n  macros 1\n" +
                             "  samples 9\n" + objects));
    Start();
    ASSERT_EQ(p.Push(1), 1u);
    ASSERT_EQ(p.Push(0), 1u);
    // The directories are global and the sample entries live in the project's image, so this copy
    // has to be taken before the second run overwrites both.
    const std::vector<u64> pushed = DirectoryState(p);
    SetUp();
    Start();
    ASSERT_EQ(p.Push(1), 1u);
    RegisterIdById(p, 0);
    EXPECT_EQ(pushed, DirectoryState(p));
  }

  // 256 whole ranges in 1 KB: every table id the full directory holds has a
  // use per range.
  std::string many = "group 0 effect\n  tables";
  for (int i = 0; i < 256; ++i) many += " 0-65534";
  SetUp();
  const Project p(Generate(many + "\n"));
  Start();
  ASSERT_EQ(p.Push(0), 1u);
  // Ids arrive in rising order from 0, so the first kSynthMaxTables of them fill the directory and
  // entry e holds id e. Later ids find it full, and each of the 256 ranges adds one use to each
  // entry.
  ASSERT_EQ(gSynthDirectories.tableCount, kSynthMaxTables);
  for (u32 e = 0; e < kSynthMaxTables; ++e) {
    EXPECT_EQ(gSynthDirectories.tables[e].id, e);
    EXPECT_EQ(gSynthDirectories.tables[e].uses, 256);
  }
}

// ---- The generator -----------------------------------------------------------

TEST(SndGeneratorTest, SameSpecSameBytesAndScriptByEffectNumber) {
  const SndProjectFiles a = Generate(kDirectoryProject);
  const SndProjectFiles b = Generate(kDirectoryProject);
  EXPECT_EQ(a.project, b.project);
  EXPECT_EQ(a.pool, b.pool);
  EXPECT_EQ(a.sampleDirectory, b.sampleDirectory);
  EXPECT_EQ(a.sampleData, b.sampleData);
  // Effects are written by number, with "unused" filling the gaps 1 and 2. '_' closes each name
  // and '|' closes the script, which is why the generator rejects names that contain either.
  EXPECT_EQ(a.script, "Beep_\nunused_\nunused_\nBoop_\n|");
  // The image ends on a 32-byte boundary, so the last sample can also be uploaded in whole blocks.
  EXPECT_EQ(a.sampleData.size() % 32, 0u);
}

TEST(SndGeneratorTest, BadSpecsStopWithLineAndReason) {
  const struct {
    const char* spec;
    const char* error;
  } cases[] = {
      {"", "test.snd:1: no group"},
      {"group 0 effect\n  effect 1 A_b 1\n", "test.snd:2: an effect name holds no '_' or '|'"},
      {"group 0 song\n  effect 1 A 1\n", "test.snd:2: 'effect' outside an effect group"},
      {"macro 1\ngroup 0 effect\n  cmd 1\n", "test.snd:3: 'cmd' outside a macro"},
      {"group 0 effect\nmacro 1\n  cmd 1 b3=4\n", "test.snd:3: unknown option 'b3=4'"},
      {"group 0 effect\n  macros 5-x\n", "test.snd:2: a range's last id must be a number 0..65534, not 'x'"},
      {"group 0 effect\n  macros 0x4000-0x4001\n",
       "test.snd:2: a range's first id must be a number 0..16383, not '0x4000'"},
      {"group 0 effect\nsample 1 format=1 rate=1 wave=sine frequency=1 amplitude=1 length=1\n",
       "test.snd:2: format must be 0, 2 or 3"},
      {"group 0 effect\nsample 1 format=2 rate=1 wave=sine frequency=1 amplitude=1 length=4 loop=2:3\n",
       "test.snd:2: the loop ends past the sample"},
      {"group 0 effect\nsample 1 format=2 rate=1 wave=sine amplitude=1 length=4\n",
       "test.snd:2: sample 1 has no frequency"},
      {"group 0 effect\ngroup 0 song\n", "test.snd:2: group 0 is defined twice"},
      {"group 0 effect\ntable 1 adsr 1 2 3\n", "test.snd:2: 'adsr' takes 4 values"},
      {"group 0 effect\nkeymap 1\n  key 128 1\n", "test.snd:3: key must be a number 0..127, not '128'"},
  };
  for (const auto& c : cases) {
    SndProjectFiles files;
    std::string error;
    // The first argument serves as the name in front of the message. Each spec is built into files
    // and an error string of its own, so no earlier result can satisfy the comparison.
    EXPECT_FALSE(SndBuildProject("test.snd", c.spec, &files, &error)) << c.spec;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
