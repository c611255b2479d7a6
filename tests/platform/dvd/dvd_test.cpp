// The disc layer over a temporary data root: name lookup, opening, the
// asynchronous reads and their queue, and injected drive states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;

// One entry per callback run, appended in the order the drive finished the reads, so a test can
// check order, result, lock state and time after the fact.
struct Completion {
  DVDFileInfo* fileInfo;
  s32 result;
  bool atInterruptLevel;
  OSTime time;
};
// Global because a DVD callback takes no user pointer it could carry a test's state in. SetUp
// empties it, so entries from an earlier test never count.
std::vector<Completion> g_completions;

void RecordCompletion(s32 result, DVDFileInfo* fileInfo) {
  // The callback runs holding the interrupt lock: disabling again is a no-op.
  const BOOL level = OSDisableInterrupts();
  // OSDisableInterrupts returns the previous level, so FALSE here means the lock was already held
  // when the callback started.
  g_completions.push_back({fileInfo, result, level == FALSE, OSGetTime()});
  OSRestoreInterrupts(level);
}

// A 32-byte aligned buffer pre-filled with a marker byte.
struct Buffer {
  // The 32 spare bytes pay for the shift in data(), which is at most 31, so n bytes always fit
  // behind the aligned pointer. The marker value shows which bytes a read has touched.
  explicit Buffer(std::size_t n) : bytes(n + 32, 0xCD) {}
  u8* data() {
    const auto p = reinterpret_cast<std::uintptr_t>(bytes.data());
    // An address with p % 32 = 8 moves up by 24. The outer modulo turns the 32 of an already
    // aligned address into 0.
    return bytes.data() + ((32 - p % 32) % 32);
  }
  std::vector<u8> bytes;
};

// Every test gets its own directory tree with the disc root one level below it, which leaves room
// for files that exist but lie outside the disc. The drive, its root and its injected states
// outlive a test, so SetUp and TearDown must set and undo them.
class DVDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zm-dvd-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "disc";
    fs::create_directories(root_ / "Scripts" / "Gui");
    fs::create_directories(root_ / "sub");
    // 100 is not a multiple of 32: the last block of the file holds only 4 real bytes, which the
    // padding test relies on.
    pak_ = Pattern(100);
    Write(root_ / "DATA.PAK", pak_);
    Write(root_ / "opening.bnr", "banner");
    Write(root_ / "Scripts" / "Gui" / "Front_End.kec", "class CMAVOGUIRoot { }");
    Write(root_ / "empty.bin", "");
    // A real file beside the root: a lookup that climbed out of the disc would find it, so a
    // refusal cannot be mistaken for a missing file.
    Write(base_ / "outside.txt", "not on the disc");
    HostDvdSetRoot(root_.string());
    DVDInit();
    g_completions.clear();
  }
  void TearDown() override {
    // A test that stopped early must not leave its reads in the drive.
    for (DVDFileInfo& fi : files_) DVDClose(&fi);
    // Leftover states would otherwise hold up the first reads of the next test.
    HostDvdClearInjectedStates();
    fs::remove_all(base_);
  }

  // Byte i is i * 7 + 1 modulo 256. As 7 is odd, no value repeats within 256 bytes, so data read
  // from a wrong offset in the 100-byte file cannot match.
  static std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 1);
    return s;
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the drive looks at it.
  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Polls a read until its block is no longer busy; returns the states the
  // polls reported.
  static std::vector<s32> PollToEnd(DVDFileInfo& fi) {
    std::vector<s32> states;
    // Each poll lets the drive move on by a step; the limit keeps a read that never finishes from
    // hanging the test.
    for (int i = 0; i < 100; ++i) {
      states.push_back(DVDGetCommandBlockStatus(&fi.cb));
      // The loop looks at the block's own state and not at the value just reported: an injected
      // state such as DVD_STATE_NO_DISK is reported while the block itself stays busy.
      if (fi.cb.state != DVD_STATE_BUSY) break;
    }
    return states;
  }

  // Members and not locals of the tests, so that the blocks still exist when TearDown closes them
  // after a failed assertion.
  DVDFileInfo files_[3];
  fs::path base_;
  fs::path root_;
  std::string pak_;
};

TEST_F(DVDTest, NamesAreFoundWithoutRegardToCaseOrSeparator) {
  // The two numbers serve as references for the table below. They must differ, or a lookup that
  // answered the same for every name would pass.
  const s32 pak = DVDConvertPathToEntrynum("DATA.PAK");
  ASSERT_GE(pak, 0);
  const s32 kec = DVDConvertPathToEntrynum("scripts/gui/front_end.kec");
  ASSERT_GE(kec, 0);
  EXPECT_NE(pak, kec);
  struct Case {
    const char* name;
    s32 expected;
  };
  const Case cases[] = {
      {"data.pak", pak},
      {"/Data.Pak", pak},
      {"\\DATA.PAK", pak},
      {"./data.pak", pak},
      {"SCRIPTS\\GUI\\FRONT_END.KEC", kec},
      {"/scripts//gui\\front_end.kec", kec},
      {"scripts/gui/../gui/./Front_End.kec", kec},
      {"sub/../data.pak", pak},
  };
  for (const Case& c : cases) EXPECT_EQ(DVDConvertPathToEntrynum(c.name), c.expected) << c.name;
  EXPECT_GE(DVDConvertPathToEntrynum("/opening.bnr"), 0);
}

TEST_F(DVDTest, MissingDirectoriesAndEscapingNamesAreRefused) {
  // The list mixes absent files, a file used as a directory, directories themselves, paths that
  // leave the root and drive letters. A leading ".." is not dropped at the root: "../opening.bnr"
  // fails although opening.bnr is on the disc. In "sub/../../outside.txt" the first ".." only
  // returns to the root and the second one leaves it.
  for (const char* name : {"missing.txt", "scripts/missing.kec", "data.pak/x", "sub", "scripts", "/", "",
                           "../outside.txt", "../opening.bnr", "/../outside.txt", "sub/../../outside.txt",
                           "..\\outside.txt", "C:/data.pak", "c:\\DATA.PAK", "C:data.pak"}) {
    EXPECT_EQ(DVDConvertPathToEntrynum(name), -1) << '"' << name << '"';
  }
  EXPECT_EQ(DVDConvertPathToEntrynum(nullptr), -1);
}

TEST_F(DVDTest, ExactCaseWinsThenNameOrder) {
  Write(root_ / "Mixed.txt", "upper");
  Write(root_ / "mixed.txt", "lower");
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("mixed.txt", &fi));
  EXPECT_EQ(fi.length, 5u);
  ASSERT_TRUE(DVDOpen("Mixed.txt", &fi));
  EXPECT_EQ(fi.length, 5u);
  // This spelling matches neither file exactly, so name order decides: 'M' (0x4D) sorts before 'm'
  // (0x6D) and Mixed.txt is taken. Both files can only exist side by side on a case-sensitive file
  // system.
  EXPECT_EQ(DVDConvertPathToEntrynum("MIXED.TXT"), DVDConvertPathToEntrynum("Mixed.txt"));
}

TEST_F(DVDTest, OpenReportsTheLengthAndFailsForBadEntries) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("data.pak"), &fi));
  EXPECT_EQ(fi.length, 100u);
  // An opened file has no read under way, so its block starts in the finished state.
  EXPECT_EQ(fi.cb.state, DVD_STATE_END);
  ASSERT_TRUE(DVDOpen("EMPTY.BIN", &fi));
  EXPECT_EQ(fi.length, 0u);
  EXPECT_TRUE(DVDClose(&fi));
  // -1 is what a failed lookup returns, so a caller may pass the lookup's result straight on and
  // check only the open.
  EXPECT_FALSE(DVDFastOpen(-1, &fi));
  EXPECT_FALSE(DVDFastOpen(1 << 20, &fi));
  EXPECT_FALSE(DVDOpen("nothing.here", &fi));
}

TEST_F(DVDTest, ReadCompletesOnlyWhenPolledAndRunsItsCallbackAtInterruptLevel) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  Buffer buf(64);
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 64, 32, RecordCompletion, 2));
  // Looking at the field does not drive the read; neither does asking for the drive status below,
  // as the untouched buffer shows. Only the block poll after that serves it.
  EXPECT_EQ(fi.cb.state, DVD_STATE_BUSY);
  EXPECT_TRUE(g_completions.empty());
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
  EXPECT_EQ(buf.data()[0], 0xCD);  // nothing arrived yet

  // One poll transfers the data, runs the callback and already reports the final state.
  EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_END);
  ASSERT_EQ(g_completions.size(), 1u);
  EXPECT_EQ(g_completions[0].fileInfo, &fi);
  EXPECT_EQ(g_completions[0].result, DVD_RESULT_GOOD);
  EXPECT_TRUE(g_completions[0].atInterruptLevel);
  EXPECT_EQ(std::memcmp(buf.data(), pak_.data() + 32, 64), 0);
  EXPECT_EQ(fi.cb.transferredSize, 64u);
  // Polling a finished block again must not run its callback a second time.
  EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_END);
  EXPECT_EQ(g_completions.size(), 1u);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
}

// Reads rounded up to 32 bytes past the end of the file succeed with zeros
// in place of the missing bytes.
TEST_F(DVDTest, ReadsPastTheEndPadWithZeros) {
  struct Case {
    s32 offset;
    s32 length;
  };
  // With 100 bytes in the file, {0, 128} gives 100 real bytes and 28 zeros, {96, 32} gives 4 and
  // 28, {64, 64} gives 36 and 28. The last two start past the end and are zeros throughout.
  const Case cases[] = {{0, 128}, {96, 32}, {64, 64}, {128, 32}, {4096, 64}};
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  for (const Case& c : cases) {
    // The extra 32 bytes keep the marker byte checked after the read inside the buffer.
    Buffer buf(c.length + 32);
    ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), c.length, c.offset, nullptr, 2));
    ASSERT_EQ(PollToEnd(fi).back(), DVD_STATE_END);
    for (s32 i = 0; i < c.length; ++i) {
      const std::size_t at = std::size_t(c.offset + i);
      const u8 expected = at < pak_.size() ? u8(pak_[at]) : 0;
      ASSERT_EQ(buf.data()[i], expected) << "offset " << c.offset << " byte " << i;
    }
    EXPECT_EQ(buf.data()[c.length], 0xCD) << "wrote past the read at offset " << c.offset;
  }
}

// The drive serves one read per poll, highest priority (lowest number)
// first and in arrival order within a priority.
TEST_F(DVDTest, QueueServesByPriorityThenArrival) {
  DVDFileInfo &a = files_[0], &b = files_[1], &c = files_[2];
  ASSERT_TRUE(DVDOpen("data.pak", &a));
  ASSERT_TRUE(DVDOpen("opening.bnr", &b));
  ASSERT_TRUE(DVDOpen("data.pak", &c));
  Buffer ba(32), bb(32), bc(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&a, ba.data(), 32, 0, RecordCompletion, 2));
  ASSERT_TRUE(DVDReadAsyncPrio(&b, bb.data(), 32, 0, RecordCompletion, 2));
  // Queued last but with the lowest number, so the order of service is c, a, b.
  ASSERT_TRUE(DVDReadAsyncPrio(&c, bc.data(), 32, 0, RecordCompletion, 0));
  // The dump is a trace of the host layer's: nothing until traces are on.
  ::testing::internal::CaptureStderr();
  DVDDumpWaitingQueue();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  HostSetTraces(true);
  ::testing::internal::CaptureStderr();
  DVDDumpWaitingQueue();
  const std::string dump = ::testing::internal::GetCapturedStderr();
  HostSetTraces(false);
  EXPECT_NE(dump.find("prio 0"), std::string::npos);
  // The dump lists the waiting reads in the order they will be served.
  EXPECT_LT(dump.find("prio 0"), dump.find("prio 2"));

  // Polling b serves the head of the queue, whichever block that is, so b itself needs three
  // polls.
  EXPECT_EQ(DVDGetCommandBlockStatus(&b.cb), DVD_STATE_BUSY);  // served c
  EXPECT_EQ(DVDGetCommandBlockStatus(&b.cb), DVD_STATE_BUSY);  // served a
  EXPECT_EQ(DVDGetCommandBlockStatus(&b.cb), DVD_STATE_END);
  ASSERT_EQ(g_completions.size(), 3u);
  EXPECT_EQ(g_completions[0].fileInfo, &c);
  EXPECT_EQ(g_completions[1].fileInfo, &a);
  EXPECT_EQ(g_completions[2].fileInfo, &b);
  EXPECT_EQ(std::memcmp(bb.data(), "banner", 6), 0);
}

// In deterministic mode the disc pump finishes queued reads when the main
// thread waits, before time moves on.
TEST_F(DVDTest, WaitingMainThreadFinishesReadsBeforeTimeMoves) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("opening.bnr", &fi));
  Buffer buf(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, RecordCompletion, 2));
  // Taken after the read is queued; the callback must record this same time, one retrace period
  // before the time seen once the wait returns.
  const OSTime before = OSGetTime();
  HostWaitStep();
  ASSERT_EQ(g_completions.size(), 1u);
  EXPECT_EQ(g_completions[0].time, before);
  EXPECT_EQ(OSGetTime(), before + HostGetRetracePeriod());
  EXPECT_EQ(fi.cb.state, DVD_STATE_END);
}

// A completion callback may queue the next read of its file and finally
// close it, as a streaming reader does.
TEST_F(DVDTest, CallbackMayQueueTheNextReadOrClose) {
  // Static, like the counter and the function pointer, because a lambda used as a plain callback
  // cannot capture anything.
  static Buffer buf(64);
  static int chained;
  // The initialisation of a static happens once per process, so a repeated run of the test needs
  // this reset.
  chained = 0;
  static void (*next)(s32, DVDFileInfo*) = [](s32, DVDFileInfo* info) {
    if (++chained < 3) {
      // The first completion queues offset 32, the second offset 64, and the third closes the
      // file. This works only if the drive takes the block out of the busy state before it calls
      // back, since a busy block refuses a new read.
      EXPECT_TRUE(DVDReadAsyncPrio(info, buf.data(), 32, 32 * chained, next, 2));
    } else {
      EXPECT_TRUE(DVDClose(info));
    }
  };
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, next, 2));
  EXPECT_EQ(PollToEnd(fi).back(), DVD_STATE_END);
  EXPECT_EQ(chained, 3);
  // All three reads share one buffer, so it ends up with the bytes of the last one, 64 to 95.
  EXPECT_EQ(std::memcmp(buf.data(), pak_.data() + 64, 32), 0);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
}

TEST_F(DVDTest, InjectedDriveStatesHoldTheReadForTheirPolls) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  Buffer buf(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, RecordCompletion, 2));
  HostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 2);
  HostDvdInjectDriveState(DVD_STATE_NO_DISK, 1);
  HostDvdInjectDriveState(DVD_STATE_WRONG_DISK, 1);
  HostDvdInjectDriveState(DVD_STATE_RETRY, 1);
  HostDvdInjectDriveState(DVD_STATE_WAITING, 1);
  HostDvdInjectDriveState(DVD_STATE_FATAL_ERROR, 1);
  // An injected DVD_STATE_END uses up its poll but is reported as busy, because the read has not
  // been served yet.
  HostDvdInjectDriveState(DVD_STATE_END, 1);  // a pending read is still busy
  HostDvdInjectDriveState(DVD_STATE_BUSY, 1);

  HostRunPumps();  // a drive in trouble makes no progress
  EXPECT_TRUE(g_completions.empty());
  // This uses up one of the two cover-open polls, which leaves one at the head of the expected
  // list. The pump run before it used up none.
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);  // drive polls count too
  const std::vector<s32> expected = {DVD_STATE_COVER_OPEN, DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK,
                                     DVD_STATE_RETRY,      DVD_STATE_WAITING, DVD_STATE_FATAL_ERROR,
                                     DVD_STATE_BUSY,       DVD_STATE_BUSY,    DVD_STATE_END};
  // Eight polls go to the remaining injected states and the ninth serves the read. Even the
  // injected fatal error only delays it.
  EXPECT_EQ(PollToEnd(fi), expected);
  EXPECT_EQ(g_completions.size(), 1u);
  EXPECT_EQ(std::memcmp(buf.data(), pak_.data(), 32), 0);

  // Injected states show on an idle drive as well, until cleared.
  HostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 5);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
  HostDvdClearInjectedStates();
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
}

TEST_F(DVDTest, AStateArmedForAnOpenStartsWithThatOpen) {
  // Armed for the second successful open, to last two polls.
  HostDvdInjectDriveStateAtOpen(DVD_STATE_NO_DISK, 2, 2);
  DVDFileInfo& fi = files_[0];
  ASSERT_FALSE(DVDOpen("nothing.here", &fi));  // a failed open does not count
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
  ASSERT_TRUE(DVDOpen("opening.bnr", &files_[1]));
  Buffer buf(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&files_[1], buf.data(), 32, 0, RecordCompletion, 2));
  const std::vector<s32> expected = {DVD_STATE_NO_DISK, DVD_STATE_NO_DISK, DVD_STATE_END};
  EXPECT_EQ(PollToEnd(files_[1]), expected);
  // Once started it is spent; a cleared one never starts.
  ASSERT_TRUE(DVDOpen("data.pak", &files_[2]));
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
  HostDvdInjectDriveStateAtOpen(DVD_STATE_COVER_OPEN, 1, 1);
  HostDvdClearInjectedStates();
  DVDClose(&fi);
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
  for (DVDFileInfo& open : files_) DVDClose(&open);
}

TEST_F(DVDTest, CloseDropsAQueuedRead) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  Buffer buf(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, RecordCompletion, 2));
  // The cancelled read leaves the queue at once: the pumps below find nothing to do, the callback
  // is not run and the buffer keeps its marker.
  EXPECT_TRUE(DVDClose(&fi));
  EXPECT_EQ(fi.cb.state, DVD_STATE_CANCELED);
  HostRunPumps();
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
  EXPECT_TRUE(g_completions.empty());
  EXPECT_EQ(buf.data()[0], 0xCD);
}

TEST_F(DVDTest, BadReadRequestsAreRefused) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("data.pak", &fi));
  Buffer buf(64);
  EXPECT_FALSE(DVDReadAsyncPrio(&fi, buf.data(), -32, 0, nullptr, 2));
  EXPECT_FALSE(DVDReadAsyncPrio(&fi, buf.data(), 32, -4, nullptr, 2));
  EXPECT_FALSE(DVDReadAsyncPrio(&fi, nullptr, 32, 0, nullptr, 2));
  EXPECT_FALSE(DVDReadAsyncPrio(nullptr, buf.data(), 32, 0, nullptr, 2));
  DVDFileInfo never;
  // No open filled in this block, and its startAddr belongs to no opened file.
  never.startAddr = 9999;
  EXPECT_FALSE(DVDReadAsyncPrio(&never, buf.data(), 32, 0, nullptr, 2));

  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, nullptr, 2));
  // The buffer half is a different one, so it is the block that causes the refusal. The first read
  // goes on undisturbed and still ends normally.
  EXPECT_FALSE(DVDReadAsyncPrio(&fi, buf.data() + 32, 32, 0, nullptr, 2));  // block already busy
  EXPECT_EQ(PollToEnd(fi).back(), DVD_STATE_END);
}

TEST_F(DVDTest, FileThatVanishesBeforeItsReadFails) {
  DVDFileInfo& fi = files_[0];
  ASSERT_TRUE(DVDOpen("opening.bnr", &fi));
  // The file is opened but not yet read. Queueing still succeeds, and the loss shows only when a
  // poll tries to fetch the data.
  fs::remove(root_ / "opening.bnr");
  Buffer buf(32);
  ASSERT_TRUE(DVDReadAsyncPrio(&fi, buf.data(), 32, 0, RecordCompletion, 2));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DVDGetCommandBlockStatus(&fi.cb), DVD_STATE_FATAL_ERROR);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read"), std::string::npos);
  // A failed read runs its callback too, with the error as its result, so a waiting caller is not
  // left hanging.
  ASSERT_EQ(g_completions.size(), 1u);
  EXPECT_EQ(g_completions[0].result, DVD_RESULT_FATAL_ERROR);
  EXPECT_EQ(DVDConvertPathToEntrynum("opening.bnr"), -1);
}

TEST_F(DVDTest, ChangingTheRootForgetsEveryEntryNumber) {
  const s32 old = DVDConvertPathToEntrynum("data.pak");
  ASSERT_GE(old, 0);
  fs::create_directories(base_ / "other");
  Write(base_ / "other" / "data.pak", "other disc");
  HostDvdSetRoot((base_ / "other").string());
  EXPECT_EQ(HostDvdGetRoot(), (base_ / "other").string());
  DVDFileInfo& fi = files_[0];
  EXPECT_FALSE(DVDFastOpen(old, &fi));
  const s32 now = DVDConvertPathToEntrynum("DATA.PAK");
  // Numbers are not reused across roots, so one kept from the old disc cannot open a file of the
  // new one by accident.
  EXPECT_NE(now, old);
  ASSERT_TRUE(DVDFastOpen(now, &fi));
  EXPECT_EQ(fi.length, 10u);
}

TEST_F(DVDTest, DiskIdAndFatalMessagingAreHostSettings) {
  HostDvdSetDiskId("ZMTS", "99");
  const DVDDiskID* id = DVDGetCurrentDiskID();
  // Both strings are built with an explicit length, so the check does not depend on a terminator
  // in the ID fields.
  EXPECT_EQ(std::string(id->gameName, 4), "ZMTS");
  EXPECT_EQ(std::string(id->company, 2), "99");

  const BOOL before = DVDSetAutoFatalMessaging(TRUE);
  EXPECT_TRUE(HostDvdAutoFatalMessaging());
  // The setter returns the previous value, so this one call checks that TRUE was stored and puts
  // the old setting back.
  EXPECT_TRUE(DVDSetAutoFatalMessaging(before));
  EXPECT_EQ(HostDvdAutoFatalMessaging(), before != FALSE);
}

}  // namespace
