// Registers the resource classes (the instance base, the arena, the manager
// and the font, NIF, texture and texture-dictionary kinds) and the arena's
// keywords. Runs after the object system's and the 3-D engine's
// registrations.
#pragma once

void MAVORegisterResourceClasses();
