// One call that enters every geometry, image and texture class in the
// model-file loader registry. The program calls it once at start-up, after
// the scene-graph classes; calling it again changes nothing.
#pragma once

void NiRegisterGeometryClasses();
