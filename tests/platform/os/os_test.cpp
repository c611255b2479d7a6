// Mutexes, the interrupt lock, thread queues, the debug console and panics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <string>
#include <thread>

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/support/HooksGuard.h"

namespace {

using namespace std::chrono_literals;

class OSTest : public ::testing::Test {
 protected:
  void SetUp() override { OSInit(); }
};

TEST_F(OSTest, MutexIsRecursiveAndExcludesOtherThreads) {
  OSMutex mutex;
  OSInitMutex(&mutex);
  OSLockMutex(&mutex);
  OSLockMutex(&mutex);
  auto tryFromOtherThread = [&] {
    BOOL got = FALSE;
    std::thread([&] {
      got = OSTryLockMutex(&mutex);
      if (got) OSUnlockMutex(&mutex);
    }).join();
    return got;
  };
  EXPECT_FALSE(tryFromOtherThread());
  OSUnlockMutex(&mutex);
  EXPECT_FALSE(tryFromOtherThread());  // still held once
  OSUnlockMutex(&mutex);
  EXPECT_TRUE(tryFromOtherThread());
}

TEST_F(OSTest, InterruptStateNestsThroughDisableAndRestore) {
  const BOOL outer = OSDisableInterrupts();
  EXPECT_TRUE(outer);  // were enabled
  const BOOL inner = OSDisableInterrupts();
  EXPECT_FALSE(inner);                       // already disabled
  EXPECT_FALSE(OSRestoreInterrupts(inner));  // stays disabled
  EXPECT_FALSE(OSDisableInterrupts());
  EXPECT_FALSE(OSRestoreInterrupts(outer));  // returns the state before: disabled
  EXPECT_TRUE(OSDisableInterrupts());        // enabled again
  EXPECT_FALSE(OSEnableInterrupts());
  EXPECT_TRUE(OSEnableInterrupts());
}

// Code that disables interrupts never overlaps a callback: a callback
// raised by another thread waits until the main thread restores.
TEST_F(OSTest, CallbackWaitsWhileTheMainThreadHoldsTheLock) {
  std::atomic<bool> started{false};
  std::atomic<bool> ran{false};
  const BOOL level = OSDisableInterrupts();
  std::thread source([&] {
    started = true;
    const BOOL l = OSDisableInterrupts();
    ran = true;
    OSRestoreInterrupts(l);
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(ran);
  OSRestoreInterrupts(level);
  source.join();
  EXPECT_TRUE(ran);
}

// Every sleeper on the queue at the moment of a wake-up returns once; a
// sleeper that arrives later is not woken by it.
TEST_F(OSTest, WakeupWakesEachCurrentSleeperExactlyOnce) {
  OSThreadQueue queue;
  OSInitThreadQueue(&queue);
  std::atomic<int> asleep{0};
  std::atomic<int> returns{0};
  auto sleeper = [&] {
    const BOOL l = OSDisableInterrupts();
    ++asleep;
    OSSleepThread(&queue);
    ++returns;
    OSRestoreInterrupts(l);
  };
  // Once the main thread can take the lock after a sleeper announced
  // itself, that sleeper is inside its wait.
  auto waitAsleep = [&](int n) {
    while (true) {
      const BOOL l = OSDisableInterrupts();
      const bool ready = asleep == n;
      OSRestoreInterrupts(l);
      if (ready) return;
      std::this_thread::yield();
    }
  };
  std::thread a(sleeper), b(sleeper);
  waitAsleep(2);
  OSWakeupThread(&queue);
  a.join();
  b.join();
  EXPECT_EQ(returns, 2);

  std::thread late(sleeper);
  waitAsleep(3);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(returns, 2);  // the earlier wake-up does not count for it
  OSWakeupThread(&queue);
  late.join();
  EXPECT_EQ(returns, 3);
}

// The check-then-sleep pattern under the interrupt lock loses no wake-up:
// two threads hand a turn back and forth many times.
TEST_F(OSTest, PingPongLosesNoWakeup) {
  OSThreadQueue queues[2];
  OSInitThreadQueue(&queues[0]);
  OSInitThreadQueue(&queues[1]);
  int turn = 0;  // guarded by the interrupt lock
  constexpr int kRounds = 2000;
  auto player = [&](int me) {
    for (int i = 0; i < kRounds; ++i) {
      const BOOL l = OSDisableInterrupts();
      while (turn != me) OSSleepThread(&queues[me]);
      turn = 1 - me;
      OSWakeupThread(&queues[1 - me]);
      OSRestoreInterrupts(l);
    }
  };
  std::thread p0(player, 0), p1(player, 1);
  p0.join();
  p1.join();
  EXPECT_EQ(turn, 0);
}

TEST_F(OSTest, ReportWritesToTheDebugConsole) {
  ::testing::internal::CaptureStderr();
  OSReport("lap %d of %s\n", 3, "five");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lap 3 of five\n");
}

// Reports in pieces stay on one line; a line of the program's own begins on
// a line of its own, an end of the open line (as after every frame) leaves
// one line end and a second one none, and a long report is written whole.
TEST_F(OSTest, ReportsInPiecesEndTheirLineBeforeTheNextLine) {
  const std::string longText(2000, 'x');
  ::testing::internal::CaptureStderr();
  OSReport(" atest 2");
  OSReport(" btest 2");
  HostReportLine("summary %d\n", 1);
  HostReportLine("closed\n");
  OSReport("piece");
  HostEndReportLine();
  HostEndReportLine();
  OSReport("%s", longText.c_str());
  HostEndReportLine();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " atest 2 btest 2\nsummary 1\nclosed\npiece\n" + longText + "\n");
}

TEST(OSPanicDeathTest, PanicPrintsFileLineAndMessageAndStops) {
  EXPECT_DEATH(OSPanic("NiConsoleRenderer.inl", 80, "%s", "NiConsoleRenderer RenderQueue Overflow"),
               "NiConsoleRenderer.inl:80: NiConsoleRenderer RenderQueue Overflow");
  EXPECT_DEATH(OSHalt("halted"), "os_test.cpp:[0-9]+: halted");
}

TEST(OSPanicDeathTest, PanicFromAnotherThreadStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { OSPanic("callback.cpp", 7, "from a callback"); }).join(),
               "callback.cpp:7: from a callback");
}

TEST(OSPanicDeathTest, HookThatReturnsStillStops) {
  EXPECT_DEATH(
      {
        HostGetHooks().panic = [](const char*, int, const char*) {};
        OSPanic("x.cpp", 1, "returned");
      },
      "x.cpp:1: returned");
}

std::jmp_buf g_panicJump;
std::string g_panicReport;

TEST(OSPanicHookTest, HookReceivesTheReportAndJumpsOut) {
  const zmtest::HooksGuard<HostHooks> hooks(HostGetHooks());
  HostGetHooks().panic = [](const char* file, int line, const char* message) {
    g_panicReport = std::string(file) + "|" + std::to_string(line) + "|" + message;
    std::longjmp(g_panicJump, 1);
  };
  bool returned = false;
  if (setjmp(g_panicJump) == 0) {
    ::testing::internal::CaptureStderr();
    OSPanic("card.cpp", 42, "banner format %d", 9);
    returned = true;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(returned);
  EXPECT_EQ(g_panicReport, "card.cpp|42|banner format 9");
}

}  // namespace

TEST(HostMemTest, ArenaPointersMapToAddressesAndBack) {
  OSInit();
  u8* p = static_cast<u8*>(OSGetArenaHi()) - 0x12340;
  const u32 address = HostMemAddress(p);
  EXPECT_EQ(address & 0xC0000000u, 0x80000000u);
  // Cached, physical and uncached views of one offset name the same byte.
  for (u32 view : {address, address & 0x3FFFFFFFu, (address & 0x3FFFFFFFu) | 0xC0000000u}) {
    EXPECT_EQ(HostMemPointer(view, 32), p) << std::hex << view;
  }
  int outside = 0;
  EXPECT_EQ(HostMemAddress(&outside), 0u);
  // A range that leaves the arena has no pointer, however it wraps.
  const u32 end = HostMemAddress(static_cast<u8*>(OSGetArenaHi()) - 32);
  EXPECT_NE(HostMemPointer(end, 32), nullptr);
  EXPECT_EQ(HostMemPointer(end, 33), nullptr);
  EXPECT_EQ(HostMemPointer(end + 32, 1), nullptr);
  EXPECT_EQ(HostMemPointer(address, 0xFFFFFFFFu), nullptr);
}
