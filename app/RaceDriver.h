// The --race driver: the first race definition of a script file raced in
// place of the front end, its cars noted after every frame until the race
// is done, and printed as they last stood when the run ends.
#pragma once

#include <string>

#include "platform/os/types.h"

// --race FILE: the start-up starts the race of FILE in place of the front
// end; with specialGiven (--special N) the current special race is special
// first.
void ZMStartRaceDriver(const std::string& file, bool specialGiven, u32 special);
// After every frame: notes the cars of the race started and asks the frame
// loop to stop once the race is done.
void ZMWatchRaceDriver();
// At the end of the run: the cars of the race started, one line each, as
// they last stood. False when the file gave no race (the run fails).
bool ZMEndRaceDriver();
