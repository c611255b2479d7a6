// The clock in both modes, retraces, pumps, the main thread's waits and the
// stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/OSAlarm.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/support/HooksGuard.h"

namespace {

using namespace std::chrono_literals;

constexpr OSTime kNtscPeriod = OS_TIMER_CLOCK / 60;

std::vector<std::string> g_events;
OSThreadQueue g_retraceQueue;
int g_wakeOnRetrace = 0;  // wake g_retraceQueue at this many retraces from now

void RecordRetrace() {
  g_events.push_back("retrace");
  if (g_wakeOnRetrace > 0 && --g_wakeOnRetrace == 0) OSWakeupThread(&g_retraceQueue);
}

struct WorkPump {
  int work = 0;
  int calls = 0;
  static bool Run(void* self) {
    auto* p = static_cast<WorkPump*>(self);
    ++p->calls;
    if (p->work == 0) return false;
    --p->work;
    g_events.push_back("pump");
    return true;
  }
};

class OSHostTest : public ::testing::Test {
 protected:
  const zmtest::HooksGuard<HostHooks> m_hostHooks{HostGetHooks()};

  void SetUp() override {
    OSInit();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    g_events.clear();
    g_wakeOnRetrace = 0;
    OSInitThreadQueue(&g_retraceQueue);
    HostGetHooks().retrace = RecordRetrace;
  }
  void TearDown() override { HostSetRetracePeriod(kNtscPeriod); }
};

TEST_F(OSHostTest, TimeStandsStillUntilTheMainThreadWaits) {
  const OSTime t0 = OSGetTime();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(OSGetTime(), t0);
  const u64 retraces = HostGetRetraceCount();

  HostWaitStep();
  EXPECT_EQ(OSGetTime(), t0 + kNtscPeriod);
  EXPECT_EQ(OSGetTick(), static_cast<OSTick>(t0 + kNtscPeriod));
  EXPECT_EQ(HostGetRetraceCount(), retraces + 1);
  EXPECT_EQ(g_events, std::vector<std::string>{"retrace"});

  HostSetRetracePeriod(OS_TIMER_CLOCK / 50);  // PAL
  HostWaitStep();
  EXPECT_EQ(OSGetTime(), t0 + kNtscPeriod + OS_TIMER_CLOCK / 50);
}

TEST_F(OSHostTest, WaitStepFinishesDeviceWorkBeforeTheRetrace) {
  WorkPump pump{3};
  HostAddPump(WorkPump::Run, &pump);
  HostAddPump(WorkPump::Run, &pump);  // registering twice keeps one entry
  HostWaitStep();
  HostRemovePump(WorkPump::Run, &pump);
  EXPECT_EQ(g_events, (std::vector<std::string>{"pump", "pump", "pump", "retrace"}));
  EXPECT_EQ(pump.calls, 4);  // until a round made no progress
  HostWaitStep();
  EXPECT_EQ(pump.calls, 4);  // removed
}

// Reading the clock never moves it, however often, on the main thread or
// another; a pacing loop that waits on every turn ends its mark in whole
// retraces, the same course every time.
TEST_F(OSHostTest, ReadsNeverMoveTheClockAndAWaitingLoopEndsInWholeRetraces) {
  const OSTime t0 = OSGetTime();
  const u64 retraces = HostGetRetraceCount();
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(OSGetTime(), t0);
  OSTick ticks = 0;
  for (int i = 0; i < 100000; ++i) ticks = OSGetTick();
  EXPECT_EQ(ticks, static_cast<OSTick>(t0));
  std::thread([t0] {
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(OSGetTime(), t0);
  }).join();
  EXPECT_EQ(HostGetRetraceCount(), retraces);
  EXPECT_TRUE(g_events.empty());

  auto pace = [](OSTime wait) {
    const OSTime start = OSGetTime();
    long turns = 0;
    while (OSGetTime() - start < wait) {
      HostWaitStep();
      ++turns;
    }
    return std::pair{OSGetTime() - start, turns};
  };
  const auto first = pace(OSMillisecondsToTicks(40));
  const auto second = pace(OSMillisecondsToTicks(40));
  EXPECT_EQ(first.first, 3 * kNtscPeriod);  // 40 ms is passed at the third retrace
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_events.size(), 6u);
}

TEST_F(OSHostTest, MainThreadSleepIsWokenByTheRetraceHandler) {
  const OSTime t0 = OSGetTime();
  g_wakeOnRetrace = 3;
  const BOOL level = OSDisableInterrupts();
  OSSleepThread(&g_retraceQueue);
  OSRestoreInterrupts(level);
  EXPECT_EQ(OSGetTime(), t0 + 3 * kNtscPeriod);
  EXPECT_EQ(g_events.size(), 3u);
}

// A host thread may wake the main thread while it waits in deterministic
// mode (the sleep lets it take the lock between steps); the host thread's
// own waits never move the clock.
TEST_F(OSHostTest, HostThreadCanWakeTheMainThreadButNotMoveTime) {
  OSThreadQueue queue;
  OSInitThreadQueue(&queue);
  std::atomic<bool> measured{false};
  std::atomic<bool> mainAsleep{false};
  bool done = false;  // guarded by the interrupt lock
  OSTime seenByThread = -1;
  std::thread helper([&] {
    const OSTime before = OSGetTime();
    HostWaitStep();
    seenByThread = OSGetTime() - before;
    measured = true;
    while (!mainAsleep) std::this_thread::yield();
    const BOOL l = OSDisableInterrupts();  // only inside the main thread's sleep
    done = true;
    OSWakeupThread(&queue);
    OSRestoreInterrupts(l);
  });
  while (!measured) std::this_thread::yield();  // the main thread does not step meanwhile
  const BOOL level = OSDisableInterrupts();
  mainAsleep = true;
  while (!done) OSSleepThread(&queue);
  OSRestoreInterrupts(level);
  helper.join();
  EXPECT_EQ(seenByThread, 0);
}

TEST_F(OSHostTest, FrameLimitRequestsTheStop) {
  HostClearStop();
  const u64 frames = HostGetFrameCount();
  HostSetFrameLimit(frames + 3);
  HostNoteFrame();
  HostNoteFrame();
  EXPECT_FALSE(HostStopRequested());
  HostNoteFrame();
  EXPECT_TRUE(HostStopRequested());
  EXPECT_EQ(HostGetFrameCount(), frames + 3);
  HostClearStop();
  HostSetFrameLimit(0);
  HostNoteFrame();
  EXPECT_FALSE(HostStopRequested());
  HostRequestStop();
  EXPECT_TRUE(HostStopRequested());
  HostClearStop();
}

// The frame hook shows each frame before the limit can end the run, so the
// last frame of a limited run is still shown.
TEST_F(OSHostTest, FrameHookRunsForEveryFrameIncludingTheLast) {
  static int hookCalls;
  static bool stopSeenByHook;
  hookCalls = 0;
  stopSeenByHook = false;
  HostClearStop();
  HostGetHooks().frame = [] {
    ++hookCalls;
    stopSeenByHook = stopSeenByHook || HostStopRequested();
  };
  HostSetFrameLimit(HostGetFrameCount() + 2);
  HostNoteFrame();
  HostNoteFrame();
  HostGetHooks().frame = nullptr;
  HostNoteFrame();
  EXPECT_EQ(hookCalls, 2);
  EXPECT_FALSE(stopSeenByHook);
  EXPECT_TRUE(HostStopRequested());
  HostSetFrameLimit(0);
  HostClearStop();
}

// Alarms fire as deterministic time steps, at their own times in clock
// time: a 40 ms alarm over 1/60 s steps fires at the steps that pass 40, 80
// and 120 ms, never inside the call that arms it; a cancelled alarm and a
// handler that cancels its own alarm stop firing; safe-point checks run at
// frame ends and at waits outside the interrupt lock only.
TEST_F(OSHostTest, AlarmsFireOnScheduleInClockTimeAndSafePointsRunOutsideTheLock) {
  static std::vector<OSTime> fired;
  static int cancelAfter;
  fired.clear();
  cancelAfter = 0;
  OSAlarm alarm;
  OSCreateAlarm(&alarm);
  const OSTime start = OSGetTime();
  const OSTime period = OSMillisecondsToTicks(40);
  OSSetPeriodicAlarm(&alarm, start, period, [](OSAlarm* a, OSContext*) {
    fired.push_back(OSGetTime());
    if (cancelAfter != 0 && int(fired.size()) == cancelAfter) OSCancelAlarm(a);
  });
  EXPECT_TRUE(fired.empty());
  for (int step = 0; step < 8; ++step) HostWaitStep();  // 8 steps: 133 ms
  ASSERT_EQ(fired.size(), 3u);
  for (std::size_t i = 0; i < fired.size(); ++i) {
    SCOPED_TRACE(i);
    // The first step at or after each multiple of 40 ms.
    const OSTime due = start + OSTime(i + 1) * period;
    EXPECT_GE(fired[i], due);
    EXPECT_LT(fired[i], due + kNtscPeriod);
  }
  OSCancelAlarm(&alarm);
  for (int step = 0; step < 6; ++step) HostWaitStep();
  EXPECT_EQ(fired.size(), 3u);

  fired.clear();
  cancelAfter = 1;
  OSSetPeriodicAlarm(&alarm, OSGetTime(), period, alarm.handler);
  for (int step = 0; step < 12; ++step) HostWaitStep();
  EXPECT_EQ(fired.size(), 1u);

  static int checks;
  checks = 0;
  HostGetHooks().safePointCheck = [] { ++checks; };
  HostWaitStep();
  EXPECT_EQ(checks, 1);
  {
    OSInterruptGuard locked;
    HostWaitStep();
  }
  EXPECT_EQ(checks, 1);
  HostNoteFrame();
  EXPECT_EQ(checks, 2);
}

// The reset button is a host state; a reset hook stands in for the restart.
TEST_F(OSHostTest, ResetButtonStateAndResetHook) {
  EXPECT_EQ(OSGetResetButtonState(), FALSE);
  HostSetResetButton(true);
  EXPECT_EQ(OSGetResetButtonState(), TRUE);
  HostSetResetButton(false);
  static int resets;
  resets = 0;
  HostGetHooks().resetSystem = [](int kind, u32 code, BOOL menu) { resets += 1 + kind + int(code) + int(menu); };
  OSResetSystem(0, 0, FALSE);
  EXPECT_EQ(resets, 1);
}

// Real mode runs in a process of its own: the mode is fixed at OSInit.
TEST(OSHostRealClockDeathTest, RealClockFollowsTheHostAndRaisesRetraces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<int> retraces{0};
        static std::atomic<bool> underLock{true};
        // Set before the timer thread starts: this process ends without
        // putting it back.
        HostGetHooks().retrace = [] {
          // The timer raises retraces at interrupt level.
          if (OSDisableInterrupts()) underLock = false;
          ++retraces;
        };
        HostSetClockMode(HostClockMode::Real);
        OSInit();
        HostSetClockMode(HostClockMode::Deterministic);  // too late: ignored
        const OSTime t0 = OSGetTime();
        std::this_thread::sleep_for(100ms);
        const OSTime ms = OSTicksToMilliseconds(OSGetTime() - t0);
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (retraces < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        const bool ok =
            HostGetClockMode() == HostClockMode::Real && ms >= 100 && ms < 2000 && retraces >= 3 && underLock;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
