// Registers the game's camera classes (the camera base, the camera manager,
// the car follow camera, the view sub-camera and the cull plug-in) and the debug console with its control, and gives
// the race context the cameras' preview state. Runs after the race flow's
// registration.
#pragma once

void ZMRegisterCameraClasses();
// The camera key sets and the preview, orbit, crash, first-person, look-at
// and replay cameras; registered after every other subsystem so that no
// earlier class id moves.
void ZMRegisterRaceCameraClasses();
