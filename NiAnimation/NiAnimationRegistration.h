// The animation library's one start-up call: it fills the key function
// tables, then enters the animation classes in the model-file loader
// registry. The program calls it once at start-up, after the geometry
// classes and before the first model file is read; calling it again changes
// nothing.
#pragma once

void NiRegisterAnimationClasses();
