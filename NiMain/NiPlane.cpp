/*
 * Formats a plane as newly allocated text; four %g values of at most 12 characters fit the 56
 * spare bytes.
 */
#include "NiMain/NiPlane.h"

#include <cstdio>
#include <cstring>

#include "engine/Mem/MAVONew.h"

char* NiPlane::GetViewerString(const char* pcName) const {
  const size_t uiLen = std::strlen(pcName) + 56;
  char* pcString = MAVO_NEW char[uiLen];
  if (pcString != nullptr) {
    std::snprintf(pcString, uiLen, "(%g,%g,%g), %g", m_kNormal.x, m_kNormal.y, m_kNormal.z, m_fConstant);
  }
  return pcString;
}
