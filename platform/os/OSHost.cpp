// The OS clock and the host's controls of it: clock modes, the retrace
// source, device pumps, the main thread's wait step and the stop request.
#include "platform/os/OSHost.h"

#include "platform/os/OSAlarm.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<HostClockMode> g_modeSetting{HostClockMode::Deterministic};
std::atomic<bool> g_clockStarted{false};
std::atomic<HostClockMode> g_mode{HostClockMode::Deterministic};
SteadyClock::time_point g_realBase;

// Deterministic time: written only by the main thread's wait steps.
std::atomic<OSTime> g_deterministicTime{0};

std::atomic<OSTime> g_retracePeriod{OS_TIMER_CLOCK / 60};
HostHooks g_hostHooks;
std::atomic<u64> g_retraceCount{0};

struct Pump {
  HostPumpFn fn;
  void* context;
  bool operator==(const Pump&) const = default;
};
std::vector<Pump> g_pumps;  // guarded by the interrupt lock

// Set while this thread is inside a wait step (its pumps or the retrace
// handler): a nested wait must not move time or re-run the pumps.
thread_local bool t_inWaitStep = false;

std::atomic<bool> g_stopRequested{false};
std::atomic<u64> g_frameLimit{0};
std::atomic<u64> g_frameCount{0};

// Armed alarms; guarded by the interrupt lock.
std::vector<OSAlarm*> g_alarms;

std::atomic<bool> g_resetButton{false};
std::vector<std::string> g_restartArguments;  // main thread, before the first frame
thread_local bool t_inSafePoint = false;

// Runs the safe-point check on the main thread, never nested in itself.
void RunSafePointCheck() {
  void (*const check)() = g_hostHooks.safePointCheck;
  if (check == nullptr || t_inSafePoint || !HostIsMainThread()) return;
  t_inSafePoint = true;
  check();
  t_inSafePoint = false;
}

std::thread g_retraceTimer;
std::atomic<bool> g_retraceTimerStop{false};

SteadyClock::duration TicksToDuration(OSTime ticks) {
  // One tick is 1e9 / 40.5e6 = 2000 / 81 ns.
  return std::chrono::nanoseconds(ticks * 2000 / 81);
}

// Real mode: ticks since the clock started.
OSTime RealTicks() {
  const s64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - g_realBase).count();
  // ticks = ns * 40.5e6 / 1e9 = ns * 81 / 2000, split to stay in range.
  return ns / 2000 * 81 + ns % 2000 * 81 / 2000;
}

void RunRetrace() {
  g_retraceCount.fetch_add(1);
  if (g_hostHooks.retrace != nullptr) g_hostHooks.retrace();
}

// Real mode: finishes device work about every millisecond and raises a
// retrace every retrace period, both at interrupt level.
void RetraceTimerMain() {
  SteadyClock::time_point next = SteadyClock::now() + TicksToDuration(g_retracePeriod.load());
  while (!g_retraceTimerStop.load()) {
    std::this_thread::sleep_until(std::min(next, SteadyClock::now() + std::chrono::milliseconds(1)));
    BOOL level = OSDisableInterrupts();
    HostRunPumps();
    HostRunAlarms();
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= next) {
      RunRetrace();
      const SteadyClock::duration period = TicksToDuration(g_retracePeriod.load());
      next += period;
      // After a long stall, go on from now instead of replaying every
      // missed retrace in a burst.
      if (now - next > 4 * period) next = now + period;
    }
    OSRestoreInterrupts(level);
  }
}

void StopRetraceTimer() {
  g_retraceTimerStop.store(true);
  if (g_retraceTimer.joinable()) g_retraceTimer.join();
}

}  // namespace

// ---- Clock ---------------------------------------------------------------

u32 OSGetBusClock() { return OS_BUS_CLOCK; }

// A read never moves deterministic time: only the main thread's waits do,
// so how often the program reads the clock changes none of its times.
OSTime OSGetTime() {
  if (!g_clockStarted.load()) return 0;
  if (g_mode.load() == HostClockMode::Real) return RealTicks();
  return g_deterministicTime.load();
}

OSTick OSGetTick() { return static_cast<OSTick>(OSGetTime()); }

void HostSetClockMode(HostClockMode mode) { g_modeSetting.store(mode); }

HostClockMode HostGetClockMode() { return g_clockStarted.load() ? g_mode.load() : g_modeSetting.load(); }

void HostStartClock() {
  if (g_clockStarted.load()) return;
  g_mode.store(g_modeSetting.load());
  g_realBase = SteadyClock::now();
  g_deterministicTime.store(0);
  g_clockStarted.store(true);
  if (g_mode.load() == HostClockMode::Real) {
    g_retraceTimer = std::thread(RetraceTimerMain);
    // Registered now, after the program's static objects were built, so the
    // timer stops before any of them is destroyed.
    std::atexit(StopRetraceTimer);
  }
}

// ---- Retrace -------------------------------------------------------------

void HostSetRetracePeriod(OSTime ticks) {
  if (ticks > 0) g_retracePeriod.store(ticks);
}
OSTime HostGetRetracePeriod() { return g_retracePeriod.load(); }

HostHooks& HostGetHooks() { return g_hostHooks; }

u64 HostGetRetraceCount() { return g_retraceCount.load(); }

// ---- Pumps and the wait step ---------------------------------------------

void HostAddPump(HostPumpFn fn, void* context) {
  BOOL level = OSDisableInterrupts();
  if (std::find(g_pumps.begin(), g_pumps.end(), Pump{fn, context}) == g_pumps.end()) {
    g_pumps.push_back(Pump{fn, context});
  }
  OSRestoreInterrupts(level);
}

void HostRemovePump(HostPumpFn fn, void* context) {
  BOOL level = OSDisableInterrupts();
  std::erase(g_pumps, Pump{fn, context});
  OSRestoreInterrupts(level);
}

void HostRunPumps() {
  BOOL level = OSDisableInterrupts();
  for (bool progress = true; progress;) {
    progress = false;
    // A pump may add or remove pumps: walk a copy, skipping any that were
    // removed meanwhile.
    const std::vector<Pump> pumps = g_pumps;
    for (const Pump& pump : pumps) {
      if (std::find(g_pumps.begin(), g_pumps.end(), pump) == g_pumps.end()) continue;
      if (pump.fn(pump.context)) progress = true;
    }
  }
  OSRestoreInterrupts(level);
}

void HostWaitStep() {
  const bool deterministic = g_clockStarted.load() && g_mode.load() == HostClockMode::Deterministic;
  // Only the main thread moves deterministic time; other threads, and waits
  // nested inside a step, leave the device work to it.
  if (t_inWaitStep || (deterministic && !HostIsMainThread())) {
    std::this_thread::yield();
    return;
  }
  t_inWaitStep = true;
  BOOL level = OSDisableInterrupts();
  HostRunPumps();
  if (deterministic) {
    g_deterministicTime.fetch_add(g_retracePeriod.load());
    HostRunAlarms();
    RunRetrace();
  }
  OSRestoreInterrupts(level);
  t_inWaitStep = false;
  if (!deterministic) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // A wait inside the interrupt lock (a retrace or renderer wait) is no safe
  // point: the caller is in the middle of something it protects.
  if (level) RunSafePointCheck();
}

// ---- Alarms ----------------------------------------------------------------

void HostRunAlarms() {
  BOOL level = OSDisableInterrupts();
  const OSTime now = OSGetTime();
  // A handler may cancel or arm alarms: walk a copy, skipping any that are
  // no longer armed.
  const std::vector<OSAlarm*> alarms = g_alarms;
  for (OSAlarm* alarm : alarms) {
    if (!alarm->armed || alarm->fire > now) continue;
    if (std::find(g_alarms.begin(), g_alarms.end(), alarm) == g_alarms.end()) continue;
    if (alarm->period > 0) {
      while (alarm->fire <= now) alarm->fire += alarm->period;
    } else {
      alarm->armed = false;
      std::erase(g_alarms, alarm);
    }
    if (alarm->handler != nullptr) alarm->handler(alarm, nullptr);
  }
  OSRestoreInterrupts(level);
}

void OSCreateAlarm(OSAlarm* alarm) {
  BOOL level = OSDisableInterrupts();
  std::erase(g_alarms, alarm);
  *alarm = OSAlarm{};
  OSRestoreInterrupts(level);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
  BOOL level = OSDisableInterrupts();
  const OSTime now = OSGetTime();
  alarm->handler = handler;
  alarm->period = period > 0 ? period : 1;
  alarm->fire = start;
  if (alarm->fire <= now) alarm->fire += ((now - alarm->fire) / alarm->period + 1) * alarm->period;
  alarm->armed = true;
  if (std::find(g_alarms.begin(), g_alarms.end(), alarm) == g_alarms.end()) g_alarms.push_back(alarm);
  OSRestoreInterrupts(level);
}

void OSCancelAlarm(OSAlarm* alarm) {
  BOOL level = OSDisableInterrupts();
  alarm->armed = false;
  std::erase(g_alarms, alarm);
  OSRestoreInterrupts(level);
}

// ---- Reset button and system reset -------------------------------------------

void HostSetResetButton(bool down) { g_resetButton.store(down); }
BOOL OSGetResetButtonState() { return g_resetButton.load() ? TRUE : FALSE; }

void HostSetRestartArguments(const std::vector<std::string>& arguments) { g_restartArguments = arguments; }

void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu) {
  if (g_hostHooks.resetSystem != nullptr) {
    g_hostHooks.resetSystem(reset, resetCode, forceMenu);
    return;
  }
  HostRestartProgram();
}

void HostRestartProgram() {
  std::vector<std::string> arguments = g_restartArguments;
  if (arguments.empty()) arguments.push_back("zarmindale");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  HostEndReportLine();
  std::fflush(nullptr);
  ::execv("/proc/self/exe", argv.data());
  OSPanic(__FILE__, __LINE__, "OSResetSystem: the program cannot be started again");
}

// ---- Stop request and frame limit ----------------------------------------

void HostRequestStop() { g_stopRequested.store(true); }

void HostSetFrameLimit(u64 frames) { g_frameLimit.store(frames); }

void HostNoteFrame() {
  RunSafePointCheck();
  HostEndReportLine();
  if (g_hostHooks.frame != nullptr) g_hostHooks.frame();
  const u64 frames = g_frameCount.fetch_add(1) + 1;
  const u64 limit = g_frameLimit.load();
  if (limit != 0 && frames >= limit) HostRequestStop();
}

u64 HostGetFrameCount() { return g_frameCount.load(); }
bool HostStopRequested() { return g_stopRequested.load(); }
void HostClearStop() { g_stopRequested.store(false); }
