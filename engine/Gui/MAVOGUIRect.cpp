/*
 * Reads four script numbers into a temporary first, so a failed read returns 0 with the edges
 * unchanged.
 */
#include "engine/Gui/MAVOGUIRect.h"

#include "engine/System/MAVOScriptArgs.h"

int CMAVOGUIRect::Read(CMAVOCacheKelScriptCreator* reader) {
  f32 values[4];
  if (!MAVOReadArgFloats(reader, values, 4)) return 0;
  left = values[0];
  right = values[1];
  top = values[2];
  bottom = values[3];
  return 1;
}
