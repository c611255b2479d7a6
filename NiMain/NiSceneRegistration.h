// One call that enters every scene-graph class (nodes, properties, cameras,
// accumulators, lights, effects and the special nodes) in the model-file
// loader registry and sets the default properties. The program calls it once
// at start-up, in its fixed registration order; calling it again changes
// nothing.
#pragma once

void NiRegisterSceneClasses();
