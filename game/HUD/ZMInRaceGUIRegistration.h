// Registers the race's GUI root (the pause menu) and the name entry. Runs
// after the GUI's, the racing model's, the race flow's and the HUD's
// registrations.
#pragma once

class CZMCar;

void ZMRegisterInRaceGUIClasses();

// Hands a car's completed lap to the race GUI root whose id is the car's
// (nothing without one or without the class).
void ZMHandLapToRaceGUIRoot(CZMCar* car);
