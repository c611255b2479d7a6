/*
 * Formats a point as text and does bulk arithmetic on point arrays in place.
 */
#include "NiMain/NiPoint3.h"

#include <cstdio>
#include <cstring>

#include "engine/Mem/MAVONew.h"

char* NiPoint3::GetViewerString(const char* pcName) const {
  const size_t uiLen = std::strlen(pcName) + 48;
  char* pcString = MAVO_NEW char[uiLen];
  if (pcString != nullptr) std::snprintf(pcString, uiLen, "%s = (%g,%g,%g)", pcName, x, y, z);
  return pcString;
}

// The stride counts bytes, so points embedded in larger records work too; a packed array passes
// 12.
void NiPoint3::UnitizeArray(NiPoint3* pkFirst, u32 uiCount, u32 uiStride) {
  unsigned char* pucPoint = reinterpret_cast<unsigned char*>(pkFirst);
  for (u32 i = 0; i < uiCount; ++i, pucPoint += uiStride) {
    NiPoint3* pkPoint = reinterpret_cast<NiPoint3*>(pucPoint);
    const float fLen2 = pkPoint->y * pkPoint->y + pkPoint->x * pkPoint->x + pkPoint->z * pkPoint->z;
    // The test keeps a zero length out of the division and also skips NaN.
    if (fLen2 > 0.0f) *pkPoint *= 1.0f / std::sqrt(fLen2);
  }
}

void NiPoint3::AddScaledArray(NiPoint3* pkA, const NiPoint3* pkB, u32 uiCount, float fScale) {
  for (u32 i = 0; i < uiCount; ++i) pkA[i] += fScale * pkB[i];
}
