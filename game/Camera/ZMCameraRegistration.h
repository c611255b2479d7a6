// Registers the game's camera classes: for now the debug console and its
// control. Runs after the race flow's registration.
#pragma once

void ZMRegisterCameraClasses();
