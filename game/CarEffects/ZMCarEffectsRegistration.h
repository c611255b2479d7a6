// Registers the car effect plug-ins (the shadow, the sparks, the barge
// light and emitter, the brake lights and the shield). Runs at the end of
// the program's table.
#pragma once

#include "NiMain/NiPoint3.h"

class CZMCar;

void ZMRegisterCarEffectClasses();

// A barge: the car's barge emitter (its child of exactly that class) moves
// to the point in car space and ejects for the time; nothing without one
// or without the class.
void ZMCarBargeSparks(CZMCar* car, const NiPoint3& at, f32 time);
// A barge: the car's barge light moves to the point in car space and is
// triggered; frames above 0 first become its restart value and countdown.
// Nothing without one or without the class.
void ZMCarBargeLight(CZMCar* car, const NiPoint3& at, s32 frames);
