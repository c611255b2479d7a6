// Registers the racing model's classes (piece types, link lists, placed
// pieces and the lane-attribute change dispatcher) with their keyword tables
// and constants. Runs after the game framework's registration, whose world
// object the piece type derives from.
#pragma once

void ZMRegisterRacingClasses();
