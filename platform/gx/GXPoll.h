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

}  // namespace GXPoll
