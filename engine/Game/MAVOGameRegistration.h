// Registers the game framework's classes (the world object, the game world,
// the level-of-detail group, the game context, the game camera, the timer
// condition and the plugin base) with their keyword tables. Runs after the
// renderer's and the resources' registrations.
#pragma once

void MAVORegisterGameClasses();
