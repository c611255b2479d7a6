// Host-side controls of the OS layer: settings made before OSInit, the clock
// mode, the retrace source shared with the video layer, the wait step that
// alone moves deterministic time on, the stop request and the hooks into the
// layers above.
#pragma once

#include <cstddef>

#include "platform/os/os.h"

// What the host layer calls in the layers above it, the program and tests;
// an unset hook skips its step. Tests that replace hooks keep the whole
// struct in a zmtest::HooksGuard.
struct HostHooks {
  // Runs once per retrace at interrupt level (holding the interrupt lock):
  // from a timer thread in real mode, from the waiting main thread in
  // deterministic mode. The video layer sets it (VIInit, under the interrupt
  // lock). Unset: a retrace runs nothing.
  void (*retrace)() = nullptr;
  // Called by HostNoteFrame on the main thread after every frame, before the
  // limit check: the host start-up shows the frame in its window here.
  void (*frame)() = nullptr;
  // Replaces the panic exit (tests): gets the formatted report and must not
  // return (it may longjmp out or abort). Unset: the program aborts.
  void (*panic)(const char* file, int line, const char* message) = nullptr;
  // Replaces what OSResetSystem does (the program keeps its outputs; tests).
  // Unset: the program is executed again (HostRestartProgram).
  void (*resetSystem)(int reset, u32 resetCode, BOOL forceMenu) = nullptr;
  // A check the main thread makes at its safe points: at the end of every
  // frame (HostNoteFrame) and after each of its wait steps taken with
  // interrupts enabled (waits inside the interrupt lock, such as retrace
  // waits, are no safe points). The reset handler performs a requested reset
  // here. Unset: none.
  void (*safePointCheck)() = nullptr;
};
HostHooks& HostGetHooks();

enum class HostClockMode {
  Real,           // monotonic host time; retraces come from a 60/50 Hz timer
  Deterministic,  // time moves only in whole retraces, when the main thread waits
};
// Reading the clock (OSGetTime, OSGetTick) never moves it, in either mode:
// deterministic time stands still between the main thread's waits, however
// often it is read. A loop that waits for the clock to reach a mark takes a
// wait step (HostWaitStep) on every turn.

// Settings; take effect at OSInit.
void HostSetArenaSize(std::size_t bytes);   // default 256 MiB
void HostSetClockMode(HostClockMode mode);  // default Deterministic
// The mode in force: the one set, until OSInit fixes it for the run.
HostClockMode HostGetClockMode();
// Called by OSInit: fixes the clock mode, sets the time to 0 and, in real
// mode, starts the retrace timer thread.
void HostStartClock();

// The thread that called OSInit is the main thread.
bool HostIsMainThread();

// One retrace period in ticks: 1/60 s by default, 1/50 s for PAL.
void HostSetRetracePeriod(OSTime ticks);
OSTime HostGetRetracePeriod();

u64 HostGetRetraceCount();

// Pumps: device work (disc completions, the graphics processor) that must be
// finished before deterministic time may move on. A pump returns true when it
// made progress. Pumps run with the interrupt lock held by the caller.
using HostPumpFn = bool (*)(void* context);
void HostAddPump(HostPumpFn fn, void* context);
void HostRemovePump(HostPumpFn fn, void* context);
// Runs every pump until none makes progress.
void HostRunPumps();

// One wait of the main thread. Deterministic: run the pumps, then advance the
// clock by one retrace period, fire the alarms that are due and run the
// retrace handler. Real: run the pumps and yield briefly. Every wait of the
// program (retrace, thread queue, a loop waiting for the clock or a device)
// goes through this, so no wait can deadlock in deterministic mode. On other
// threads, and inside a pump or the retrace handler, deterministic time does
// not move: the step only yields.
void HostWaitStep();

// Asks the program to leave its frame loop (window closed, frame limit).
void HostRequestStop();
// Frame limit of a run (0: none). The program's frame loop calls
// HostNoteFrame after every frame; the limit-th call requests the stop.
void HostSetFrameLimit(u64 frames);
void HostNoteFrame();
u64 HostGetFrameCount();
bool HostStopRequested();
void HostClearStop();

// The debug console (OSReport, stderr) keeps track of the line its reports
// leave open: a report in pieces (text without a line end) stays on one line,
// and whatever else the program writes there begins on a line of its own.
// HostReportLine prints a line of its own, ending an open line first;
// HostEndReportLine ends an open line. The console's open line is ended
// after every frame (HostNoteFrame), before the program starts again and at
// exit.
void HostReportLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void HostEndReportLine();
// The host layer's own traces (the disc's waiting reads each time the game
// services the drive) are printed only when switched on (the program's
// --trace-host); off by default.
void HostSetTraces(bool on);
bool HostTracesOn();

// Main-memory addresses: the 32-bit addresses by which DSP-shared records,
// audio DMA and audio-RAM transfers name main memory. A pointer inside the
// arena maps to 0x80000000 + its offset from the arena's start (the cached
// view); the physical (0x0...) and uncached (0xC...) views of the same
// offset map back too. The arena is addressable up to its first GiB.
// HostMemAddress answers 0 for a pointer outside; HostMemPointer answers null
// when [address, address + size) leaves the arena.
u32 HostMemAddress(const void* pointer);
void* HostMemPointer(u32 address, u32 size);
