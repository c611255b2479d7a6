// A sound named by a script keyword and the volume it plays at: the event
// sounds of the car sound plug-in and the race sounds' keywords.
#pragma once

#include "engine/System/MAVOString.h"

class CMAVOCacheKelScriptCreator;

struct ZMNamedSound {
  CMAVOString name;
  f32 volume = 0.0f;
};

// Reads the keyword's arguments: "name", volume.
void ZMReadNamedSound(CMAVOCacheKelScriptCreator* reader, ZMNamedSound* sound);
