// Registers the game framework's classes (the world object, the game world
// and the level-of-detail group) with their keyword tables. Runs after the
// renderer's and the resources' registrations.
#pragma once

void MAVORegisterGameClasses();
