// Registers the input classes (pad devices, the pad manager, pad mappers,
// mapping groups and the pad event dispatcher) and their script words. The
// program's registration table lists it right after the script classes, so
// the pad manager, made under the root at start-up, comes before every other
// start-up object and is walked first in every frame.
#pragma once

void MAVORegisterControllerClasses();
