/*
 * Parses name, comma and volume, in that fixed order, into the caller's sound.
 */
#include "game/Sound/ZMNamedSound.h"

#include "engine/System/MAVOCacheKelScriptCreator.h"

void ZMReadNamedSound(CMAVOCacheKelScriptCreator* reader, ZMNamedSound* sound) {
  reader->ReadString(sound->name);
  reader->ReadComma();
  sound->volume = reader->ReadFloat();
}
