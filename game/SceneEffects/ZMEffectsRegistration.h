// Registers the scene's light objects, visibility spaces and room fog, and
// points the track's lighting and visibility-space queries and the start
// lights' light hooks at them. Runs after the race flow's registration.
#pragma once

#include "platform/os/types.h"

class CZMCar;

void ZMRegisterEffectsClasses();

// Nothing left to register: the car calls its trail and landing dust below
// itself. Keeps its place in the program's table.
void ZMRegisterParticleEffects();

// The car's trail: its first triangle emitter gets the ejection time (0
// stops it, 10000 restarts it); nothing without one or without the class.
void ZMCarTrailEjection(CZMCar* car, f32 time);
// A hard landing: the car's first ray emitter ejects for a tenth of a
// second; nothing without one or without the class.
void ZMCarLandingDust(CZMCar* car);

// Registers the race's effects node and the expanding billboard and sets
// the race build's hook that makes the effects node. Runs at the end of
// the program's table.
void ZMRegisterSceneEffectClasses();
