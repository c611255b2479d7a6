/*
 * Runs the pack code end to end: packs are built in memory, written to a fresh data root, mounted
 * as streamed or held in memory, and read back through files opened by name. The cases cover which
 * pack wins a lookup, how long an entry's bytes live when files and packs go in different orders,
 * what the status callback receives, and what stays readable in a damaged pack. Lookups go through
 * one manager, where a leftover pack could answer for the next case, so loops that mount again
 * unmount first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"
#include "NiMain/Pak/MAVOPakFormat.h"
#include "platform/os/OSHost.h"
#include "tests/NiMain/Pak/PakFixture.h"

namespace {

using Pak = PakFixture;

std::vector<MAVOPakBuildEntry> SampleEntries() {
  // The lines differ only in a number from 0 to 16, so the text repeats heavily and gives the
  // encoder plenty to copy. The same script also goes in uncompressed, next to stored, plain,
  // empty and one-byte entries.
  std::vector<u8> script;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "class CMAVOGUIText { position " + std::to_string(i % 17) + " }\r\n";
    script.insert(script.end(), line.begin(), line.end());
  }
  return {
      {"SCRIPTS/GUI/FRONT_END.KEC.LZR", MAVOLzrEncode(script)},
      {"SCRIPTS/STORED.TXT.LZR", MAVOLzrEncode(Pattern(3000, 9), true)},
      {"MODELS/CAR.NIF", Pattern(25000, 3)},
      {"EMPTY.BIN", {}},
      {"A", Pattern(1, 1)},
      {"TEXT/SCRIPT_COPY.KEC", script},
  };
}

// Gives what a reader of the entry must receive: the bytes as they are, or their expanded form
// when the name marks them as LZR.
std::vector<u8> Expanded(const MAVOPakBuildEntry& entry) {
  if (!MAVOPakIsLzrName(entry.name.c_str())) return entry.bytes;
  std::vector<u8> out;
  EXPECT_TRUE(MAVOLzrExpand(entry.bytes.data(), u32(entry.bytes.size()), &out));
  return out;
}

// The name a consumer asks for: lower case, '\' separators, no ".LZR".
std::string AskedName(std::string name) {
  if (MAVOPakIsLzrName(name.c_str())) name.resize(name.size() - 4);
  // The cast is needed because std::tolower is undefined for negative values other than EOF, which
  // a plain char can hold.
  for (char& c : name) c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

TEST_F(Pak, BuildMountReadRoundTripOfEveryEntryInBothModes) {
  const std::vector<MAVOPakBuildEntry> entries = SampleEntries();
  // The pack is deleted at the end of each round; otherwise the first mode's pack would still be
  // mounted while the second is tested.
  for (u32 mode : {CMAVOPakFile::kModeStreamed, CMAVOPakFile::kModeMemory}) {
    CMAVOPakFile* pack = Mount("DATA.PAK", entries, mode);
    ASSERT_TRUE(pack->IsValid());
    EXPECT_EQ(pack->GetMode(), mode);
    EXPECT_EQ(pack->GetEntryCount(), entries.size());
    for (const MAVOPakBuildEntry& entry : entries) {
      const std::vector<u8> expected = Expanded(entry);
      // The sizes read byte by byte, in pieces that end on a short read (3000 bytes are 38 pieces
      // of 77 and one of 74), and in one call larger than the longest entry.
      for (u32 chunk : {1u, 77u, 100000u}) {
        const auto got = ReadAll(AskedName(entry.name), chunk);
        ASSERT_TRUE(got.has_value()) << entry.name;
        EXPECT_EQ(*got, expected) << entry.name << " mode " << mode << " chunk " << chunk;
      }
      CMAVOFile file(AskedName(entry.name).c_str(), 0);
      // The size is that of the expanded bytes, while the entry keeps its stored name:
      // scripts\stored.txt leads to SCRIPTS/STORED.TXT.LZR.
      EXPECT_EQ(file.GetSize(), expected.size());
      EXPECT_STREQ(file.GetEntry()->GetName(), entry.name.c_str());
    }
    delete pack;
  }
}

TEST_F(Pak, LookupPriority) {
  // Mode 1 is streamed and 2 is held in memory. Together the cases fix this order: packs in memory
  // first, then a streamed entry that is already open, then the newest streamed pack. Where one
  // pack has both forms of a name, the .LZR form is taken.
  struct PackSpec {
    const char* name;
    u32 mode;
    std::vector<MAVOPakBuildEntry> entries;
  };
  struct Case {
    const char* what;
    std::vector<PackSpec> packs;  // in mounting order
    int holdAfter;                // after mounting this pack, "x.txt" is opened and kept open (-1: never)
    std::string expected;
  } cases[] = {
      {"compressed form wins in the same pack",
       {{"ONE.PAK", 2, {{"X.TXT", Text("plain")}, {"X.TXT.LZR", MAVOLzrEncode(Text("packed"))}}}},
       -1,
       "packed"},
      {"a later memory pack shadows an earlier one",
       {{"OLD.PAK", 2, {{"X.TXT", Text("old")}}}, {"NEW.PAK", 2, {{"X.TXT", Text("new")}}}},
       -1,
       "new"},
      {"memory wins over a newer streamed pack",
       {{"MEM.PAK", 2, {{"X.TXT", Text("memory")}}}, {"DISC.PAK", 1, {{"X.TXT", Text("disc")}}}},
       -1,
       "memory"},
      {"an open streamed entry wins over a newer unopened one",
       {{"A.PAK", 1, {{"X.TXT", Text("open")}}}, {"B.PAK", 1, {{"X.TXT", Text("closed")}}}},
       0,
       "open"},
      {"among unopened streamed packs the newest wins",
       {{"A.PAK", 1, {{"X.TXT", Text("older")}}}, {"B.PAK", 1, {{"X.TXT", Text("newer")}}}},
       -1,
       "newer"},
      {"compressed wins over plain in a newer pack of the same group",
       {{"A.PAK", 1, {{"X.TXT.LZR", MAVOLzrEncode(Text("old packed"))}}},
        {"B.PAK", 1, {{"X.TXT", Text("new plain")}, {"X.TXT.LZR", MAVOLzrEncode(Text("new packed"))}}}},
       -1,
       "new packed"},
  };
  for (const Case& c : cases) {
    CMAVOFile* held = nullptr;
    for (size_t i = 0; i < c.packs.size(); ++i) {
      Mount(c.packs[i].name, c.packs[i].entries, c.packs[i].mode);
      // With holdAfter 0 the file opens while only A.PAK is mounted. Its entry is then in use when
      // B.PAK arrives, which is why the lookup gives "open" and not "closed".
      if (int(i) == c.holdAfter) held = new CMAVOFile("x.txt", 0);
    }
    const auto got = ReadAll("x.txt");
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(std::string(got->begin(), got->end()), c.expected) << c.what;
    delete held;
    // Called by hand to empty the manager for the next case. The framework's own call at the end
    // finds no pack left and its loop stops at once.
    TearDown();
  }
}

TEST_F(Pak, PakNamesSearchEveryPackNewestFirst) {
  // For an ordinary name the pack in memory would win here, as LookupPriority shows. A .PAK name
  // is not grouped that way, so the newer streamed pack answers.
  Mount("MEM.PAK", {{"SUB.PAK", Text("in memory")}}, 2);
  CMAVOPakFile* streamed = Mount("DISC.PAK", {{"SUB.PAK", Text("on disc")}}, 1);
  CMAVOPakEntry* entry = CMAVOPakManager::Instance()->FindEntry("sub.pak");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetPack(), streamed);
}

TEST_F(Pak, NestedPacksMountFromTheirContainerEntry) {
  // MAP.KEC exists only in the inner pack, so finding it proves the mount. X.TXT exists in both
  // packs and shows which one wins.
  const std::vector<u8> inner = BuildPack({{"LEVEL/MAP.KEC", Text("inner map")}, {"X.TXT", Text("inner x")}});
  struct Case {
    const char* what;
    u32 outerMode;
    const char* innerName;
    bool mounts;
  } cases[] = {
      {"inside a streamed pack", 1, "INNER.PAK", true},
      {"inside a pack held in memory", 2, "INNER.PAK", true},
      {"stored compressed: stays unmounted", 1, "INNER.PAK.LZR", false},
  };
  for (const Case& c : cases) {
    const std::vector<u8> bytes = MAVOPakIsLzrName(c.innerName) ? MAVOLzrEncode(inner) : inner;
    Mount("OUTER.PAK", {{"X.TXT", Text("outer x")}, {c.innerName, bytes}}, c.outerMode);
    // Mode 1 is asked for in every case, yet a nested pack that mounts ends up in memory mode, and
    // one that does not reports kModeNone. Neither has a disc file of its own.
    CMAVOPakFile* nested = new CMAVOPakFile(CMAVOPakManager::Instance(), "inner.pak", 1);
    EXPECT_EQ(nested->IsValid() != 0, c.mounts) << c.what;
    EXPECT_EQ(nested->GetDiscFile(), nullptr) << c.what;
    const auto map = ReadAll("level/map.kec");
    // Over a streamed outer pack the nested one wins because it is in memory; over an outer pack
    // in memory it wins because it is newer.
    const auto x = ReadAll("x.txt");
    ASSERT_TRUE(x.has_value());
    if (c.mounts) {
      EXPECT_EQ(nested->GetMode(), u32(CMAVOPakFile::kModeMemory));
      ASSERT_TRUE(map.has_value()) << c.what;
      EXPECT_EQ(*map, Text("inner map"));
      EXPECT_EQ(*x, Text("inner x")) << c.what;  // the nested pack is the newer one
    } else {
      EXPECT_EQ(nested->GetMode(), u32(CMAVOPakFile::kModeNone));
      EXPECT_FALSE(map.has_value()) << c.what;
      EXPECT_EQ(*x, Text("outer x")) << c.what;
    }
    TearDown();
  }
}

// Unmounting a pack while files of it are open: each file keeps reading its
// bytes to the end and closes cleanly (a use after free or double free under
// the sanitizers otherwise), and the name is no longer found.
TEST_F(Pak, OpenFilesOutliveTheirUnmountedPack) {
  const std::vector<u8> plain = Pattern(5000, 6);
  const std::vector<u8> stored = Pattern(700, 7);
  const std::vector<u8> packed = Pattern(3000, 8);
  for (u32 mode : {CMAVOPakFile::kModeStreamed, CMAVOPakFile::kModeMemory}) {
    // The three opened entries are a plain one, a stored LZR and a compressed LZR. SHUT.BIN is
    // never opened, so the unmount also meets an entry without users.
    CMAVOPakFile* pack = Mount("DATA.PAK",
                               {{"P.BIN", plain},
                                {"S.BIN.LZR", MAVOLzrEncode(stored, true)},
                                {"C.BIN.LZR", MAVOLzrEncode(packed)},
                                {"SHUT.BIN", Pattern(10, 1)}},
                               mode);
    const std::pair<const char*, const std::vector<u8>*> opened[] = {
        {"p.bin", &plain}, {"s.bin", &stored}, {"c.bin", &packed}};
    // Filled in pairs: files[2 * i] and files[2 * i + 1] share the entry of opened[i], and only
    // the second of each pair has read its first 10 bytes.
    std::vector<CMAVOFile*> files;
    for (const auto& [name, bytes] : opened) {
      files.push_back(new CMAVOFile(name, 0));
      ASSERT_NE(files.back()->GetEntry(), nullptr) << name;
      // Two files share one entry; one closes before the unmount, the other after.
      files.push_back(new CMAVOFile(name, 0));
      std::vector<u8> head(10);
      EXPECT_EQ(files.back()->Read(head.data(), 10), 10u);
    }
    // From here files[1] is the only user of P.BIN, while the other two entries still have two
    // users each when the pack goes.
    delete files[0];
    files[0] = nullptr;
    delete pack;
    EXPECT_EQ(CMAVOPakManager::Instance()->FindEntry("P.BIN"), nullptr);
    EXPECT_FALSE(ReadAll("p.bin").has_value());
    for (size_t i = 0; i < 3; ++i) {
      CMAVOFile* file = files[2 * i + 1];
      const std::vector<u8>& bytes = *opened[i].second;
      EXPECT_EQ(file->GetSize(), bytes.size());
      std::vector<u8> rest(bytes.size());
      // The request is 10 bytes larger than what is left, so the count also shows that reading
      // stops at the end of the entry.
      EXPECT_EQ(file->Read(rest.data(), u32(rest.size())), bytes.size() - 10) << opened[i].first << " mode " << mode;
      rest.resize(bytes.size() - 10);
      EXPECT_EQ(rest, std::vector<u8>(bytes.begin() + 10, bytes.end())) << opened[i].first << " mode " << mode;
    }
    // Closed in an order other than opening; the last close of each entry
    // ends it (and, for the image of a pack held in memory, the image).
    for (size_t i : {3u, 1u, 2u, 5u, 4u}) delete files[i];
  }
}

// A nested pack's container is an open file of the outer pack, so the
// outer pack can go first: the nested pack stays mounted and readable until
// it goes itself.
TEST_F(Pak, NestedPackOutlivesItsUnmountedOuterPack) {
  const std::vector<u8> inner = BuildPack({{"LEVEL/MAP.KEC", Text("inner map")}});
  for (u32 outerMode : {CMAVOPakFile::kModeStreamed, CMAVOPakFile::kModeMemory}) {
    CMAVOPakFile* outer = Mount("OUTER.PAK", {{"INNER.PAK", inner}}, outerMode);
    CMAVOPakFile* nested = new CMAVOPakFile(CMAVOPakManager::Instance(), "inner.pak", 1);
    ASSERT_TRUE(nested->IsValid());
    // Opened while both packs are mounted, so that it can outlast first the outer and then the
    // nested pack.
    CMAVOFile* held = new CMAVOFile("level/map.kec", 0);
    delete outer;
    ASSERT_EQ(CMAVOPakManager::Instance()->GetPackCount(), 1u);
    const auto map = ReadAll("level/map.kec");
    ASSERT_TRUE(map.has_value()) << outerMode;
    EXPECT_EQ(*map, Text("inner map"));
    delete nested;  // the held file keeps the inner image, and so the outer entry
    std::vector<u8> got(20);
    // Both packs are unmounted by now. The request for 20 bytes returns the 9 of "inner map",
    // which can only come from the image this file keeps alive.
    EXPECT_EQ(held->Read(got.data(), 20), 9u) << outerMode;
    got.resize(9);
    EXPECT_EQ(got, Text("inner map"));
    delete held;
  }
}

TEST_F(Pak, SharedOpensReadTheDiscOnceAndKeepBytesForTheLastUser) {
  // Larger than the pack file's buffer, so every load is a disc transfer.
  const std::vector<u8> before = Pattern(20000, 1);
  const std::vector<u8> after = Pattern(20000, 2);
  Mount("DATA.PAK", {{"F.BIN", before}}, 1);
  CMAVOFile* first = new CMAVOFile("f.bin", 0);
  ASSERT_TRUE(first->IsGood());
  // The entry belongs to the pack, which stays mounted throughout, so it can still be queried
  // after both files are closed.
  CMAVOPakEntry* entry = first->GetEntry();
  const u8* data = entry->GetData();
  // The same layout with other bytes: a second read from the disc would show.
  root.Write("DATA.PAK", BuildPack({{"F.BIN", after}}));
  // Asked for in upper case this time; the name still leads to the same entry, which now counts
  // two users.
  CMAVOFile* second = new CMAVOFile("F.BIN", 0);
  EXPECT_EQ(second->GetEntry(), entry);
  EXPECT_EQ(entry->GetUseCount(), 2u);
  EXPECT_EQ(entry->GetData(), data);
  delete first;
  std::vector<u8> got(20000);
  EXPECT_EQ(second->Read(got.data(), 20000), 20000u);
  EXPECT_EQ(got, before);
  delete second;
  EXPECT_EQ(entry->GetUseCount(), 0u);
  EXPECT_EQ(entry->GetData(), nullptr);
  // The bytes were dropped when the use count reached 0, so this open loads again and sees the new
  // content. That proves the replaced file was in place while the second file still read the old
  // bytes.
  EXPECT_EQ(*ReadAll("f.bin"), after);
}

TEST_F(Pak, StoredLzrEntryOfAStreamedPackOpensAndClosesRepeatedly) {
  const std::vector<u8> payload = Pattern(777, 5);
  Mount("DATA.PAK", {{"S.BIN.LZR", MAVOLzrEncode(payload, true)}}, 1);
  for (int round = 0; round < 3; ++round) {
    // Declared outside the inner block because the entry is checked again after the file has
    // closed.
    CMAVOPakEntry* entry = nullptr;
    {
      CMAVOFile file("s.bin", 0);
      ASSERT_TRUE(file.IsGood());
      entry = file.GetEntry();
      // While the file is open the entry holds on to a raw block; the size seen by the reader is
      // still the 777 payload bytes, without the LZR header.
      EXPECT_NE(entry->GetRawBlock(), nullptr);
      EXPECT_EQ(file.GetSize(), payload.size());
      std::vector<u8> got(800);
      EXPECT_EQ(file.Read(got.data(), 800), payload.size());
      got.resize(payload.size());
      EXPECT_EQ(got, payload) << "round " << round;
    }
    // The last close forgets the block it freed, so the next open starts
    // clean (the sanitizer build catches a double free here).
    EXPECT_EQ(entry->GetRawBlock(), nullptr);
    EXPECT_EQ(entry->GetMemFile(), nullptr);
  }
}

TEST_F(Pak, SeekFromTheEndDiffersBetweenEntriesAndLooseFiles) {
  Mount("DATA.PAK", {{"E.TXT", Text("entry")}}, 2);
  // No pack has this name, so the open falls back to the file in the data root.
  root.Write("loose.txt", std::string("loose"));
  CMAVOFile entry("e.txt", 0);
  CMAVOFile loose("loose.txt", 0);
  ASSERT_NE(entry.GetEntry(), nullptr);
  ASSERT_NE(loose.GetDiscFile(), nullptr);
  char c = 0;
  // For an entry, origin 2 means size plus offset. Offset 0 is the end and reads nothing; -2 gives
  // 5 - 2 = 3, the 'r' of "entry".
  entry.Seek(0, 2);
  EXPECT_EQ(entry.Read(&c, 1), 0u);
  entry.Seek(-2, 2);
  EXPECT_EQ(entry.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'r');
  // For a loose file the same call lands one byte earlier, at 5 - 1 = 4, so the final 'e' is still
  // read.
  loose.Seek(0, 2);
  EXPECT_EQ(loose.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'e');
  // Origin 0 counts from the start and origin 1 from the current position: 1 + 2 = 3, the 'r'
  // again.
  entry.Seek(1, 0);
  entry.Seek(2, 1);
  EXPECT_EQ(entry.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'r');
}

TEST_F(Pak, OpensAndThrottledReadsAreReported) {
  Mount("DATA.PAK", {{"DIR/E.TXT", Text("0123456789")}}, 2);
  // Created after the mount, so the two reports expected below come from the two opens alone.
  StatusRecorder recorder;
  {
    CMAVOFile found("dir\\e.txt", 0);
    CMAVOFile missing("dir/none.txt", 0);
    ASSERT_EQ(recorder.reports.size(), 2u);
    // A found file is reported under its stored name with its size. A missing one is reported
    // under the name asked for, in upper case with '\' separators, and with length 0.
    const auto& open = recorder.reports[0];
    EXPECT_EQ(open.kind, 2u);
    EXPECT_EQ(open.name, "DIR/E.TXT");
    EXPECT_EQ(open.length, 10u);
    EXPECT_EQ(open.count, 1000u);
    const auto& notFound = recorder.reports[1];
    EXPECT_EQ(notFound.kind, 2u);
    EXPECT_EQ(notFound.name, "DIR\\NONE.TXT");
    EXPECT_EQ(notFound.length, 0u);
    EXPECT_EQ(notFound.count, 1000u);
    EXPECT_FALSE(missing.IsGood());
    EXPECT_TRUE(HostDvdAutoFatalMessaging());  // every open switches the disc-error screen on

    char buffer[4];
    found.Read(buffer, 2);  // may report: the period may have run out before the test
    found.Read(buffer, 2);
    recorder.reports.clear();
    found.Read(buffer, 2);
    EXPECT_TRUE(recorder.reports.empty()) << "no time has passed";
    HostWaitStep();  // one retrace: more than 0.016 s
    // Three reads of 2 bytes have brought the position to 6. The report carries the position
    // before the read and the 3 bytes asked for; the read of 1 follows within the same period and
    // adds no report.
    found.Read(buffer, 3);
    found.Read(buffer, 1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    const auto& read = recorder.reports[0];
    EXPECT_EQ(read.kind, 1u);
    EXPECT_EQ(read.name, "DIR/E.TXT");
    EXPECT_EQ(read.position, 6u);
    EXPECT_EQ(read.count, 3u);
    EXPECT_EQ(read.length, 0u);
  }
  // The period restarts even when nobody listens.
  MAVOFileStatusCallback = nullptr;
  CMAVOFile file("dir/e.txt", 0);
  char c;
  // The period has run out when the next read comes, but no listener is set. That read uses up the
  // due report all the same, so the read after the new recorder appears is too early to be
  // reported.
  HostWaitStep();
  file.Read(&c, 1);
  StatusRecorder again;
  file.Read(&c, 1);
  EXPECT_TRUE(again.reports.empty());
}

// Corrupt packs: entries that leave the pack are dropped, the rest stay
// readable, and nothing reads outside what was loaded.
TEST_F(Pak, CorruptDirectoriesAreDroppedNotTrusted) {
  const std::vector<u8> good = BuildPack({{"GOOD.TXT", Text("good")}, {"BAD.TXT", Text("bad!")}});
  // The header holds the directory's offset at 4 and its length at 8. A directory entry is 56
  // bytes of name, then the offset at 56 and the size at 60, all numbers big-endian. BAD.TXT is
  // the second entry, so damage to it leaves GOOD.TXT's entry whole.
  const u32 dirOffset = MAVOReadBE32(good.data() + 4);
  const u32 badEntry = dirOffset + kMAVOPakDirEntrySize;
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> corrupt;
    bool goodStays;
    const char* badStreamed;  // what "bad.txt" reads as from each kind of pack (null: not found)
    const char* badMemory;
  } cases[] = {
      {"offset past the end", [&](std::vector<u8>& p) { MAVOWriteBE32(p.data() + badEntry + 56, 0x7FFFFFF0u); }, true,
       nullptr, nullptr},
      {"size past the end", [&](std::vector<u8>& p) { MAVOWriteBE32(p.data() + badEntry + 60, 0x10000u); }, true,
       nullptr, nullptr},
      {"range wrapping 32 bits",
       [&](std::vector<u8>& p) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a valid end, so a bounds
         // check on the plain sum would accept this range.
         MAVOWriteBE32(p.data() + badEntry + 56, 0xFFFFFFF0u);
         MAVOWriteBE32(p.data() + badEntry + 60, 0x20u);
       },
       true, nullptr, nullptr},
      {"unterminated name", [&](std::vector<u8>& p) { std::memset(p.data() + badEntry, 'B', 56); }, true, nullptr,
       nullptr},
      {"data behind the directory",
       [&](std::vector<u8>& p) {
         // Point the entry at bytes appended after the directory: a stream
         // can reach them, a pack held in memory cannot.
         MAVOWriteBE32(p.data() + badEntry + 56, u32(p.size()));
         p.insert(p.end(), {'l', 'a', 't', 'e'});
       },
       true, "late", nullptr},
      {"directory beyond the file", [&](std::vector<u8>& p) { MAVOWriteBE32(p.data() + 4, 0x40000000u); }, false,
       nullptr, nullptr},
      {"directory length beyond the file", [&](std::vector<u8>& p) { MAVOWriteBE32(p.data() + 8, 0xFFFFFFC0u); }, true,
       "bad!", "bad!"},
      {"truncated inside the header", [&](std::vector<u8>& p) { p.resize(7); }, false, nullptr, nullptr},
      {"truncated inside the directory", [&](std::vector<u8>& p) { p.resize(badEntry + 30); }, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (u32 mode : {1u, 2u}) {
      std::vector<u8> bytes = good;
      c.corrupt(bytes);
      root.Write("BROKEN.PAK", bytes);
      // Mounted directly, because the Mount helper would build an intact pack from entries instead
      // of using these bytes.
      CMAVOPakFile* pack = new CMAVOPakFile(CMAVOPakManager::Instance(), "BROKEN.PAK", mode);
      const auto got = ReadAll("good.txt");
      EXPECT_EQ(got.has_value(), c.goodStays) << c.what << " mode " << mode;
      if (got) {
        EXPECT_EQ(*got, Text("good")) << c.what;
      }
      const auto bad = ReadAll("bad.txt");
      // The two modes differ only for data behind the directory, which streaming can reach.
      const char* badExpected = mode == 1 ? c.badStreamed : c.badMemory;
      EXPECT_EQ(bad.has_value(), badExpected != nullptr) << c.what << " mode " << mode;
      if (bad && badExpected) {
        EXPECT_EQ(*bad, Text(badExpected)) << c.what << " mode " << mode;
      }
      delete pack;
    }
  }
}

TEST_F(Pak, CorruptLzrHeadersAreNotFound) {
  const std::vector<u8> packed = MAVOLzrEncode(Pattern(2000, 4));
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> corrupt;
  } cases[] = {
      {"length word past the entry", [](std::vector<u8>& e) { MAVOWriteBE32(e.data() + 12, u32(e.size())); }},
      {"length word below 4", [](std::vector<u8>& e) { MAVOWriteBE32(e.data() + 12, 2); }},
      {"absurd expanded size", [](std::vector<u8>& e) { MAVOWriteBE32(e.data() + 8, 0xFFFFFF00u); }},
      {"entry shorter than a header", [](std::vector<u8>& e) { e.resize(10); }},
      {"stored with length past the entry",
       [](std::vector<u8>& e) {
         e[16] = kMAVOLzrMethodStored;
         MAVOWriteBE32(e.data() + 12, 0x7FFFFFFFu);
       }},
  };
  for (const Case& c : cases) {
    for (u32 mode : {1u, 2u}) {
      std::vector<u8> entry = packed;
      c.corrupt(entry);
      Mount("DATA.PAK", {{"F.BIN.LZR", entry}}, mode);
      EXPECT_FALSE(ReadAll("f.bin").has_value()) << c.what << " mode " << mode;
      // The directory entry itself is intact and still found by name. Only the open fails, and it
      // must leave neither a user nor loaded bytes behind.
      CMAVOPakEntry* raw = CMAVOPakManager::Instance()->FindEntry("F.BIN");
      ASSERT_NE(raw, nullptr);
      EXPECT_EQ(raw->GetUseCount(), 0u);
      EXPECT_EQ(raw->GetData(), nullptr);
      TearDown();
    }
  }
}

TEST_F(Pak, TruncatedLzssPayloadKeepsOnlyWhatWasProduced) {
  std::vector<u8> entry = MAVOLzrEncode(Pattern(2000, 4));
  // Declare fewer payload bytes: decoding stops early, and the bytes the
  // memory file holds beyond that were never written.
  const u32 counted = MAVOReadBE32(entry.data() + 12);
  // Only the payload count is halved. The declared expanded size stays 2000, which a reader would
  // be promised if the size came from the header.
  MAVOWriteBE32(entry.data() + 12, counted / 2);
  Mount("DATA.PAK", {{"F.BIN.LZR", entry}}, 2);
  CMAVOFile file("f.bin", 0);
  ASSERT_TRUE(file.IsGood());
  EXPECT_GT(file.GetSize(), 0u);
  EXPECT_LT(file.GetSize(), 2000u);
  std::vector<u8> got(4000);
  // Asking for more than either size shows that reading ends at the produced count.
  EXPECT_EQ(file.Read(got.data(), 4000), file.GetSize());
}

TEST_F(Pak, OddDirectoryLengthsAndUnreadablePacks) {
  std::vector<u8> bytes = BuildPack({{"ONE", Text("1")}, {"TWO", Text("2")}});
  // A directory entry takes 64 bytes, so 100 covers one whole entry and 36 bytes of the next. Only
  // ONE is listed.
  MAVOWriteBE32(bytes.data() + 8, 100);
  root.Write("ODD.PAK", bytes);
  CMAVOPakFile* odd = new CMAVOPakFile(CMAVOPakManager::Instance(), "ODD.PAK", 1);
  EXPECT_EQ(odd->GetEntryCount(), 1u);
  // A pack that cannot be opened leaves an invalid object with no entries, and lookups still reach
  // the pack mounted before it.
  CMAVOPakFile* missing = new CMAVOPakFile(CMAVOPakManager::Instance(), "MISSING.PAK", 2);
  EXPECT_FALSE(missing->IsValid());
  EXPECT_EQ(missing->GetEntryCount(), 0u);
  EXPECT_TRUE(ReadAll("one").has_value());
  EXPECT_FALSE(ReadAll("two").has_value());
}

TEST_F(Pak, OverlongNamesAreNotFound) {
  Mount("DATA.PAK", {{"X", Text("x")}}, 2);
  // Far longer than the 56-byte name field of a directory entry. The lookup, the file open and the
  // pack mount each have to turn it down without a match.
  const std::string longName(1000, 'x');
  EXPECT_EQ(CMAVOPakManager::Instance()->FindEntry(longName.c_str()), nullptr);
  StatusRecorder recorder;
  CMAVOFile file(longName.c_str(), 0);
  EXPECT_FALSE(file.IsGood());
  // The failed open is still reported, once.
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].kind, 2u);
  CMAVOPakFile* pack = new CMAVOPakFile(CMAVOPakManager::Instance(), longName.c_str(), 1);
  EXPECT_FALSE(pack->IsValid());
}

}  // namespace

namespace {

// "NAME offset size" of every entry, in directory order.
std::vector<std::string> InspectedNames(const MAVOPakListing& listing) {
  std::vector<std::string> names;
  for (const MAVOPakDirEntry& entry : listing.entries) {
    names.push_back(std::string(entry.name) + " " + std::to_string(entry.offset) + " " + std::to_string(entry.size));
  }
  return names;
}

// Uses the same text form as InspectedNames, so comparing the two vectors checks names, offsets,
// sizes and order at once.
std::vector<std::string> MountedNames(CMAVOPakFile* pack) {
  std::vector<std::string> names;
  for (CMAVOPakEntry* entry = pack->GetFirstEntry(); entry != nullptr; entry = CMAVOPakEntryList::Next(pack, entry)) {
    names.push_back(std::string(entry->GetName()) + " " + std::to_string(entry->GetOffset()) + " " +
                    std::to_string(entry->GetSize()));
  }
  return names;
}

// The tools read a pack as the mount does: the same entries, with what the
// mount passes over counted instead of making the pack unreadable.
TEST_F(Pak, InspectingAPackFindsWhatTheMountFinds) {
  const std::vector<u8> good = BuildPack({{"ONE.TXT", Text("one")}, {"TWO.TXT", Text("two!")}});
  const u32 dirOffset = MAVOReadBE32(good.data() + 4);
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> change;
    MAVOPakListing::Result result;
    // slack is the part of the directory beyond its last whole entry, unnamed counts entries with
    // an empty name, and trailing is what follows the directory.
    u32 slack;
    u32 unnamed;
    u64 trailing;
  } cases[] = {
      {"as built", [](std::vector<u8>&) {}, MAVOPakListing::kPack, 0, 0, 0},
      {"directory length not whole entries",
       [](std::vector<u8>& p) {
         // The 20 appended bytes fall inside the declared directory length, so they count as slack
         // and not as trailing data.
         MAVOWriteBE32(p.data() + 8, 2 * kMAVOPakDirEntrySize + 20);
         p.insert(p.end(), 20, 0xEE);
       },
       MAVOPakListing::kPack, 20, 0, 0},
      {"data after the directory", [](std::vector<u8>& p) { p.insert(p.end(), 100, 0xAB); }, MAVOPakListing::kPack, 0,
       0, 100},
      {"junk after the names and in the first word",
       [&](std::vector<u8>& p) {
         // The first word plays no part in recognising a pack. The name "ONE.TXT" ends with its
         // zero at byte 7, so junk in bytes 10 to 49 lies behind it, still within the name field,
         // and must not show in the listed name.
         std::memset(p.data(), 0x5A, 4);
         std::memset(p.data() + dirOffset + 10, 'J', 40);
       },
       MAVOPakListing::kPack, 0, 0, 0},
      {"an entry without a name", [&](std::vector<u8>& p) { p[dirOffset] = 0; }, MAVOPakListing::kPack, 0, 1, 0},
      {"an entry's bytes past the end", [&](std::vector<u8>& p) { MAVOWriteBE32(p.data() + dirOffset + 60, 0x10000u); },
       MAVOPakListing::kTruncated, 0, 0, 0},
      {"directory cut short", [](std::vector<u8>& p) { p.resize(p.size() - 30); }, MAVOPakListing::kTruncated, 0, 0, 0},
      {"directory past the end", [](std::vector<u8>& p) { MAVOWriteBE32(p.data() + 4, 0x40000000u); },
       MAVOPakListing::kNotAPack, 0, 0, 0},
      {"shorter than the header", [](std::vector<u8>& p) { p.resize(11); }, MAVOPakListing::kNotAPack, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<u8> bytes = good;
    c.change(bytes);
    const MAVOPakListing listing = MAVOPakInspect(bytes);
    EXPECT_EQ(listing.result, c.result) << c.what;
    EXPECT_EQ(listing.directorySlack, c.slack) << c.what;
    EXPECT_EQ(listing.unnamed, c.unnamed) << c.what;
    EXPECT_EQ(listing.trailing, c.trailing) << c.what;
    // A truncated pack still mounts with the entries that remain, so it goes on to the comparison;
    // a file that is no pack has nothing to compare.
    if (c.result == MAVOPakListing::kNotAPack) continue;
    root.Write("SEEN.PAK", bytes);
    CMAVOPakFile* pack = new CMAVOPakFile(CMAVOPakManager::Instance(), "SEEN.PAK", 1);
    EXPECT_EQ(InspectedNames(listing), MountedNames(pack)) << c.what;
    delete pack;
  }
}

}  // namespace
