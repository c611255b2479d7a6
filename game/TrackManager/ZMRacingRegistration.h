// Registers the racing model's classes (piece types, link lists, placed
// pieces, the lane-attribute change dispatcher, the track manager, track
// objects, the car, the power-up tuning and the computer driver) with their
// keyword tables and constants, and sets the track manager's hook that
// moves track objects. Runs after the game framework's registration, whose
// world object the piece type derives from.
#pragma once

void ZMRegisterRacingClasses();
