// Registers the game framework's classes (the world object, the game world,
// the level-of-detail group, the game context, the game camera, the timer
// condition and the plugin base) with their keyword tables. Runs after the
// renderer's and the resources' registrations.
#pragma once

void MAVORegisterGameClasses();

// Registers the scripted particle effects: the particle system and emitter
// bases and the point emitter and system, with their keyword tables. Runs
// after MAVORegisterGameClasses; the program lists it at the end of its
// registration table, so no earlier class id moves.
void MAVORegisterParticleClasses();
