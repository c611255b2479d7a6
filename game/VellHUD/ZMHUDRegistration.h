// Registers the in-race HUD's classes: the HUD of a view, the split-screen
// overlay controller and the flashing message. Runs after the GUI's, the
// racing model's, the race flow's, the cameras' and the front end's
// registrations.
#pragma once

void ZMRegisterHUDClasses();
