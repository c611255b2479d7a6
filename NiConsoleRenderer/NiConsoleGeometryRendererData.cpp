/*
 * Frees both halves of each double-buffered pair, then the size words and adopted arrays. Nothing
 * here waits for the graphics processor, so it must have finished reading them before the record
 * is destroyed.
 */
#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"

NiConsoleGeometryRendererData::~NiConsoleGeometryRendererData() {
  for (u32 i = 0; i < 2; ++i) {
    MAVOFree(m_apvPositions[i]);
    MAVOFree(m_apvNormals[i]);
    MAVOFree(m_apvColors[i]);
    MAVOFree(m_apvTextures[i]);
    MAVOFree(m_apvTangentFrames[i]);
    MAVOFree(m_apvDisplayLists[i]);
  }
  MAVOFree(m_puiDisplayListUsed);
  MAVOFree(m_puiDisplayListCapacity);
  MAVODeleteArray(m_pkAdoptedVertices);
  MAVODeleteArray(m_pkAdoptedNormals);
  MAVODeleteArray(m_pkAdoptedColors);
  MAVODeleteArray(m_pkAdoptedTextures);
}
