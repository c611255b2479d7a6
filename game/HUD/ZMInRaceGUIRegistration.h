// Registers the race's GUI root (the pause menu) and the name entry, and
// hands each car's completed laps to the race GUI root of the car's id.
// Runs after the GUI's, the racing model's, the race flow's and the HUD's
// registrations.
#pragma once

void ZMRegisterInRaceGUIClasses();
