// Waits that poll. A thread of the graphics processor that waits for what
// usually comes within microseconds (the next job or run of the drawing
// threads, the writer's next commands, the processor's stop) polls for it a
// little while before it sleeps: a sleep and its wake-up cost tens of
// microseconds on each side. Polling pays only while the poller has a core
// to itself, which the affinity mask cannot tell: other processes may hold
// every core. So the process's polling waits share one gate. A poller that
// finds itself taken off its core (more than kTakenOffMicros between two
// looks at the clock) closes it, and every poll then ends at once, but one
// in kProbeEvery, which polls for at most kProbeMicros (a probe); the gate
// opens again when a probe runs undisturbed: to its end, or until what it
// waited for came, with no gap since its last look at the clock. (Were only
// a probe that ran out to count, the gate would stay closed where work
// always comes within the probe, and every wait would sleep.)
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/os/types.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace GXPoll {

constexpr u32 kTakenOffMicros = 50;  // sixteen pauses take well under a microsecond on a core
constexpr u32 kProbeMicros = 20;
constexpr u32 kProbeEvery = 32;

struct Gate {
  std::atomic<bool> open{true};
  std::atomic<u32> probes{0};
};

// The process's one gate.
inline Gate& TheGate() {
  static Gate gate;
  return gate;
}

// Tells the processor that the thread is polling (gives the core's other
// thread its turn, and saves power).
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Polls ready() for up to `micros` microseconds, as the gate allows;
// answers ready() as it stood last (false: the caller sleeps).
template <typename Ready>
bool PollFor(u32 micros, Ready ready) {
  if (micros == 0) return ready();
  Gate& gate = TheGate();
  const bool probing = !gate.open.load(std::memory_order_relaxed);
  if (probing && gate.probes.fetch_add(1, std::memory_order_relaxed) % kProbeEvery != 0) return ready();
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  const auto until = last + std::chrono::microseconds(probing ? std::min(micros, kProbeMicros) : micros);
  for (u32 i = 0;; ++i) {
    if (ready()) {
      if (probing && Clock::now() - last <= std::chrono::microseconds(kTakenOffMicros)) {
        gate.open.store(true, std::memory_order_relaxed);
      }
      return true;
    }
    Pause();
    if ((i & 15) != 15) continue;
    const auto now = Clock::now();
    if (now - last > std::chrono::microseconds(kTakenOffMicros)) {
      gate.open.store(false, std::memory_order_relaxed);
      return ready();
    }
    if (now > until) {
      if (probing) gate.open.store(true, std::memory_order_relaxed);
      return ready();
    }
    last = now;
  }
}

// Asks the host's scheduler for the shortest time slices for the calling
// thread (a processor or drawing thread). Where every core is busy, a
// thread woken from a wait otherwise waits for the thread on its core to
// use up a default slice (some milliseconds), and a frame hands work
// between the writer, the processor and the drawing threads many times: on
// the race bench's loaded rows the frame took half as long again. The
// thread's share of a core is unchanged; it only runs sooner and for less
// at a time. A host without the setting, or a thread under another policy
// (as the user may have set), is left as it is.
inline void AskShortTimeSlices() {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
  struct Attributes {  // the scheduler's attributes, as the calls take them
    u32 size, policy;
    u64 flags;
    s32 nice;
    u32 priority;
    u64 runtime, deadline, period;
  } attributes{};
  static_assert(sizeof(Attributes) == 48);
  constexpr u64 kShortestSliceNanos = 100'000;
  constexpr u64 kResetOnFork = 1;
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 || attributes.policy != SCHED_OTHER) return;
  attributes.size = sizeof attributes;
  attributes.flags &= kResetOnFork;
  attributes.runtime = kShortestSliceNanos;
  syscall(SYS_sched_setattr, 0, &attributes, 0);
#endif
}

}  // namespace GXPoll
