// Registers the racing model's classes (piece types, link lists, placed
// pieces, the lane-attribute change dispatcher, the track manager, track
// objects, the car, the power-up tuning and the computer driver) with their
// keyword tables and constants, and sets the track manager's hook that
// moves track objects. Runs after the game framework's registration, whose
// world object the piece type derives from.
#pragma once

void ZMRegisterRacingClasses();

// The pick-ups, obstacles, switches and ramps (after the sound and plugin
// action classes they make as children): the class, its keywords and
// constants, the track manager's class id of them and the car's lane-change
// blocking test.
void ZMRegisterPickUpClasses();
// Charges, charge trails and mines: the pooled weapons of the charge and
// spike pick-ups.
void ZMRegisterChargeClasses();
