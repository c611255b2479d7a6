/*
 * Copies, compares and script-reads a rectangle's four values; a read goes through a local array
 * first, so a failed one leaves the old rectangle whole.
 */
#include "engine/Gui/MAVOGUIArea.h"

#include "engine/System/MAVOScriptArgs.h"

CMAVOGUIArea& CMAVOGUIArea::operator=(const CMAVOGUIArea& other) {
  x = other.x;
  y = other.y;
  w = other.w;
  h = other.h;
  return *this;
}

bool CMAVOGUIArea::operator==(const CMAVOGUIArea& other) const {
  return x == other.x && y == other.y && w == other.w && h == other.h;
}

int CMAVOGUIArea::Read(CMAVOCacheKelScriptCreator* reader) {
  f32 values[4];
  if (!MAVOReadArgFloats(reader, values, 4)) return 0;
  x = values[0];
  y = values[1];
  w = values[2];
  h = values[3];
  return 1;
}
