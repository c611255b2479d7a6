// Registers the scene's light objects, visibility spaces and room fog, and
// points the track's lighting and visibility-space queries and the start
// lights' light hooks at them. Runs after the race flow's registration.
#pragma once

void ZMRegisterEffectsClasses();

// Points the race build's update groups at the point particle systems.
// Runs after the particle classes' registration, at the end of the
// program's table.
void ZMRegisterParticleEffects();

// Registers the race's effects node and the expanding billboard and sets
// the race build's hook that makes the effects node. Runs at the end of
// the program's table.
void ZMRegisterSceneEffectClasses();
