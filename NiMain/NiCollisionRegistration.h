// One call that makes the collision layer live: the collision switch's
// loader, the node-level collision query that nodes run, and the
// moving-triangle tests that triangle geometry uses for its triangle
// pairs. Called from the geometry classes' registration; calling it again
// changes nothing.
#pragma once

void NiRegisterCollisionClasses();
