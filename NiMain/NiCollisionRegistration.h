// One call that makes the collision layer live: the collision switch's
// loader, the node-level collision query that nodes run, and the
// moving-triangle tests and box trees that triangle geometry uses. Called
// from the geometry classes' registration; calling it again changes
// nothing.
#pragma once

void NiRegisterCollisionClasses();
