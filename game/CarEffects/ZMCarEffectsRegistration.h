// Registers the car effect plug-ins (the shadow and the sparks) and points
// the car's effect hooks at them. Runs at the end of the program's table.
#pragma once

void ZMRegisterCarEffectClasses();
