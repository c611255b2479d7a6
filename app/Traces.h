// The program's traces. Standard output gets, a line at a time, the lines
// the engine's and the game's trace hooks hand over (--trace-gui,
// --trace-race, --trace-editor), each car event and each car's finish place
// (--trace-race), a line where the program starts again after a reset and
// where it started again (--trace-race or --trace-gui), and the memory the
// program holds where each race begins and where its race context has gone
// (--trace-memory); standard error a line where each race begins
// (--trace-race).
#pragma once

#include "platform/os/types.h"

// The traces a run prints.
struct ZMTraces {
  bool gui = false;     // --trace-gui
  bool race = false;    // --trace-race
  bool editor = false;  // --trace-editor
  bool memory = false;  // --trace-memory
};

// Sets the trace hooks of the traces asked for; before the first frame.
void ZMStartTraces(const ZMTraces& traces);
// A race's first frame has run: race counts the races begun, read the pad
// states read and shown the frames dumped until then.
void ZMTraceRaceBegins(u32 race, u64 read, u64 shown);
// After every frame: the finish places the cars have newly taken.
void ZMTraceFinishPlaces();
// After every frame: the memory line where the race context has gone
// (races counts the races begun).
void ZMTraceMemoryAfterFrame(u32 races);
// The reset button restarts the program: reset is this reset's number.
void ZMTraceReset(u32 reset);
// The program has started again after the resets-th reset (0: it has not).
void ZMTraceStartedAgain(u32 resets);
