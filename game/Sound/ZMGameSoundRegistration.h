// Registers the game's sound objects (the car sound plug-in, the
// environment sound and the race's start and lane-lock sounds) and points
// the car at its sound plug-in's class. Runs at the end of the program's
// table.
#pragma once

void ZMRegisterGameSoundClasses();
