// Registers the car effect plug-ins (the shadow, the sparks, the barge
// light and emitter, the brake lights and the shield) and points the car's
// effect hooks at them. Runs at the end of the program's table.
#pragma once

void ZMRegisterCarEffectClasses();
