/*
 * Builds a colour's viewer text in a new buffer sized from the name.
 */
#include "NiMain/NiColor.h"

#include <cstdio>
#include <cstring>

#include "engine/Mem/MAVONew.h"

char* NiColor::GetViewerString(const char* pcName) const {
  // Values such as 0.500 take 15 characters and the fixed text with its terminator 8, so 5 of the
  // 28 are spare.
  const size_t uiLen = std::strlen(pcName) + 28;
  char* pcString = MAVO_NEW char[uiLen];
  if (pcString != nullptr) std::snprintf(pcString, uiLen, "%s = (%5.3f,%5.3f,%5.3f)", pcName, r, g, b);
  return pcString;
}
