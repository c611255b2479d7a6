/*
 * Tests NiFile's buffered reads, seeks and drive status reports against files that a DiscRoot
 * holds for the test. The read tests choose sizes and positions around the buffer edges and
 * compare the result with known bytes. The drive tests inject states for a read to poll its way
 * through, then compare the reported kinds, gathered by a StatusRecorder or by a listener of the
 * test's own. Injected states and the listener are global, so they can affect whatever reads next.
 */
#include "NiSystem/Console/nifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/support/HooksGuard.h"

namespace {

// Only a count of 0 ends the loop; a short count before that just adds fewer bytes.
std::vector<u8> ReadAllInChunks(NiFile& file, u32 chunk) {
  std::vector<u8> got;
  std::vector<u8> buffer(chunk);
  for (;;) {
    const u32 n = file.Read(buffer.data(), chunk);
    if (n == 0) break;
    EXPECT_LE(n, chunk);
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  return got;
}

TEST(NiFile, BufferIsTheFileOrTheRequestRoundedUpTo32) {
  DiscRoot root;
  root.Write("small.bin", Pattern(5));
  root.Write("big.bin", Pattern(5000));
  root.Write("empty.bin", std::vector<u8>{});
  // Capacity is the smaller of file size and requested size, rounded up to 32: 5 gives 32, 5000
  // gives 5024, and a request of 100 gives 128. A request of 0 leads to 1024, and an empty file
  // has no capacity yet still counts as good.
  struct Case {
    const char* name;
    u32 bufferSize;
    u32 capacity;
  } cases[] = {
      {"small.bin", 10240, 32}, {"big.bin", 10240, 5024}, {"big.bin", 100, 128},
      {"big.bin", 0, 1024},     {"empty.bin", 10240, 0},
  };
  for (const Case& c : cases) {
    NiFile file(c.name, 0, c.bufferSize);
    EXPECT_TRUE(file.IsGood()) << c.name;
    EXPECT_EQ(file.GetCapacity(), c.capacity) << c.name << " " << c.bufferSize;
  }
  NiFile empty("empty.bin", 0, 10240);
  u8 byte = 0;
  EXPECT_EQ(empty.Read(&byte, 1), 0u);
  EXPECT_EQ(empty.GetFileSize(), 0u);
}

TEST(NiFile, SequentialReadsInAnyChunkSizeDeliverTheWholeFile) {
  DiscRoot root;
  // With the 64-byte buffer, chunks lie below, at and just above its size, then span several
  // buffers, and at last exceed the file.
  struct Case {
    u32 fileSize, bufferSize, chunk;
  } cases[] = {
      {5, 10240, 10},  {1000, 64, 1},    {1000, 64, 7},   {1000, 64, 64}, {1000, 64, 65},        {1000, 64, 300},
      {1000, 64, 999}, {1000, 64, 4096}, {4096, 96, 100}, {33, 32, 31},   {20000, 10240, 10241},
  };
  for (const Case& c : cases) {
    const std::vector<u8> bytes = Pattern(c.fileSize, u8(c.chunk));
    root.Write("data/file.bin", bytes);
    // Stored as data/file.bin but opened in capitals with a backslash, so the lookup has to ignore
    // case and accept either separator.
    NiFile file("DATA\\FILE.BIN", 0, c.bufferSize);
    ASSERT_TRUE(file.IsGood());
    EXPECT_EQ(ReadAllInChunks(file, c.chunk), bytes)
        << "size " << c.fileSize << " buffer " << c.bufferSize << " chunk " << c.chunk;
    u8 byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
  }
}

TEST(NiFile, ShortFileAndReadsAcrossTheEnd) {
  DiscRoot root;
  root.Write("five.bin", std::string("abcde"));
  NiFile file("five.bin", 0, 10240);
  char buffer[10] = {};
  EXPECT_EQ(file.Read(buffer, 10), 5u);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_EQ(file.Read(buffer, 10), 0u);
}

TEST(NiFile, LargeReadContinuesRightAfterItself) {
  DiscRoot root;
  const std::vector<u8> bytes = Pattern(3000);
  root.Write("f.bin", bytes);
  NiFile file("f.bin", 0, 64);
  std::vector<u8> got(1000);
  // Leaves the position 3 bytes into the 64-byte buffer, so the next 997 bytes start there and run
  // far beyond it; the read after that must begin at byte 1000.
  ASSERT_EQ(file.Read(got.data(), 3), 3u);
  ASSERT_EQ(file.Read(got.data() + 3, 997), 997u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  u8 next[5];
  ASSERT_EQ(file.Read(next, 5), 5u);
  EXPECT_TRUE(std::equal(next, next + 5, bytes.begin() + 1000));
}

TEST(NiFile, SeekLandsWhereEachRuleSays) {
  DiscRoot root;
  const std::vector<u8> bytes = Pattern(1000);
  root.Write("f.bin", bytes);
  // A whence of 0 counts from the start, 1 from the current position and 2 from the last byte, so
  // with 1000 bytes an offset of -99 under 2 lands on 900. The unlisted whence 7 ends at 0, and a
  // target past the end leaves nothing to read.
  struct Case {
    u32 readFirst;
    int offset, whence;
    u32 expected;  // file position after the seek; >= 1000 means nothing to read
  } cases[] = {
      {0, 0, 0, 0},   {0, 500, 0, 500},  {0, 37, 0, 37},   {100, 10, 1, 110}, {100, -90, 1, 10},
      {70, 5, 1, 75}, {0, 0, 2, 999},    {0, -99, 2, 900}, {0, 1, 2, 1000},   {0, 5000, 0, 5000},
      {10, 0, 7, 0},  {900, -899, 1, 1}, {0, 999, 0, 999},
  };
  for (const Case& c : cases) {
    NiFile file("f.bin", 0, 64);
    // One byte larger than needed, so data() is a real pointer even when nothing is skipped.
    std::vector<u8> skip(c.readFirst + 1);
    ASSERT_EQ(file.Read(skip.data(), c.readFirst), c.readFirst);
    file.Seek(c.offset, c.whence);
    u8 got[16] = {};
    const u32 n = file.Read(got, 16);
    const u32 want = c.expected >= 1000 ? 0 : std::min<u32>(16, 1000 - c.expected);
    ASSERT_EQ(n, want) << "read " << c.readFirst << " seek " << c.offset << "/" << c.whence;
    EXPECT_TRUE(std::equal(got, got + n, bytes.begin() + std::min<u32>(c.expected, 1000)))
        << "read " << c.readFirst << " seek " << c.offset << "/" << c.whence;
  }
}

TEST(NiFile, MissingOrOverlongNamesAreNotFound) {
  DiscRoot root;
  root.Write("here.txt", std::string("x"));
  const std::string longName = std::string(300, 'a') + ".txt";
  for (const std::string& name : {std::string("nothere.txt"), longName}) {
    NiFile file(name.c_str(), 0, 10240);
    EXPECT_FALSE(file.IsGood());
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.GetFileSize(), 0u);
    file.Seek(0, 0);
  }
  // 0 means found and -1 means not found, so the result must not be used as a truth value.
  EXPECT_EQ(NiFileExists("HERE.TXT"), 0);
  EXPECT_EQ(NiFileExists("nothere.txt"), -1);
  EXPECT_EQ(NiFileExists(longName.c_str()), -1);
}

TEST(NiFile, NothingIsWrittenInAnyMode) {
  DiscRoot root;
  root.Write("w.txt", std::string("abc"));
  NiFile file("w.txt", 1, 10240);
  EXPECT_EQ(file.Write("zz", 2), 0u);
  EXPECT_EQ(file.PutString("zz"), 0u);
}

TEST(NiFile, DriveTroubleIsReportedWhileItLastsAndItsEndOnce) {
  DiscRoot root;
  const std::vector<u8> bytes = Pattern(100);
  root.Write("f.bin", bytes);
  // While trouble lasts, its kind is repeated for the injected number of polls, and a single 4
  // follows at the end: cover open for 3 polls gives 5, 5, 5, 4. Two troubles in a row share one
  // closing 4, and the fatal error shows that 4 alone.
  struct Case {
    std::vector<std::pair<s32, int>> injected;
    std::vector<u32> kinds;
  } cases[] = {
      {{}, {}},
      {{{DVD_STATE_COVER_OPEN, 3}}, {5, 5, 5, 4}},
      {{{DVD_STATE_NO_DISK, 1}}, {6, 4}},
      {{{DVD_STATE_WRONG_DISK, 2}}, {7, 7, 4}},
      {{{DVD_STATE_RETRY, 1}}, {8, 4}},
      {{{DVD_STATE_FATAL_ERROR, 2}}, {4}},
      {{{DVD_STATE_COVER_OPEN, 2}, {DVD_STATE_NO_DISK, 1}}, {5, 5, 6, 4}},
  };
  for (const Case& c : cases) {
    NiFile file("f.bin", 0, 10240);
    StatusRecorder recorder;
    for (const auto& [state, polls] : c.injected) HostDvdInjectDriveState(state, polls);
    u8 got[100];
    ASSERT_EQ(file.Read(got, 100), 100u);
    EXPECT_TRUE(std::equal(got, got + 100, bytes.begin()));
    EXPECT_EQ(recorder.Kinds(), c.kinds);
    for (const auto& report : recorder.reports) {
      EXPECT_FALSE(report.hasName);
      EXPECT_EQ(report.position + report.length + report.count, 0u);
    }
  }
}

TEST(NiFile, DriveBusyAfterTroubleAnnouncesTheEndThere) {
  // The end of a problem is told as soon as the drive is busy with the read
  // again; the completed read then has nothing more to tell.
  EXPECT_EQ(NiFile::HandleDriveStatus(DVD_STATE_COVER_OPEN, 0), 1u);
  // Created after the cover-open call above, so nothing from that call is recorded; the call still
  // leaves a trouble pending for the busy state to close.
  StatusRecorder recorder;
  HostDvdInjectDriveState(DVD_STATE_BUSY, 1);
  EXPECT_EQ(NiFile::HandleDriveStatus(DVD_STATE_BUSY, 1), 0u);
  EXPECT_EQ(NiFile::HandleDriveStatus(DVD_STATE_END, 0), 0u);
  HostDvdClearInjectedStates();
  EXPECT_EQ(recorder.Kinds(), std::vector<u32>{4});
}

TEST(NiFile, AReadInsideTheListenerGoesAheadWithoutAReport) {
  DiscRoot root;
  const std::vector<u8> bytes = Pattern(64, 3);
  root.Write("inner.bin", bytes);
  root.Write("outer.bin", Pattern(64));
  // The listener reads a file of its own, under drive trouble, on every
  // report it gets.
  static std::vector<u32> s_kinds;
  static std::vector<u8> s_inner;
  static int s_depth = 0;
  s_kinds.clear();
  s_inner.clear();
  const zmtest::HooksGuard<MAVOFileStatusFn> listener(MAVOFileStatusCallback);
  MAVOFileStatusCallback = [](MAVOFileStatus* status) {
    s_kinds.push_back(status->kind);
    // The kind is noted before this check, so a report from the inner read would show up in
    // s_kinds. Returning here keeps such a report from starting yet another read.
    if (s_depth > 0) return;
    ++s_depth;
    NiFile inner("inner.bin", 0, 10240);
    HostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 2);
    u8 got[64] = {};
    // Read runs while the arguments are worked out, so got is filled before assign copies from it.
    s_inner.assign(got, got + inner.Read(got, 64));
    --s_depth;
  };
  // One retry poll makes the outer read report 8 and then 4, so the listener, and with it the
  // inner read, runs twice.
  HostDvdInjectDriveState(DVD_STATE_RETRY, 1);
  NiFile outer("outer.bin", 0, 10240);
  u8 got[64];
  EXPECT_EQ(outer.Read(got, 64), 64u);
  // The outer read's trouble and its end; nothing of the inner reads.
  EXPECT_EQ(s_kinds, (std::vector<u32>{8, 4}));
  EXPECT_EQ(s_inner, bytes);
}

}  // namespace
