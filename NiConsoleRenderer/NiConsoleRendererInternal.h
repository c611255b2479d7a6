// What the console renderer's draw path and its display lists share:
//   NiConsoleRendererGeometry.cpp      records on geometry data, the model
//                                      transform, the render state, vertex
//                                      binding, the immediate-mode draws,
//                                      particles and tangent frames
//   NiConsoleRendererDisplayLists.cpp  display lists of 16-bit indices and
//                                      baking of static geometry into lists
#pragma once

#include <algorithm>

#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiGeometryData.h"
#include "NiMain/NiTriShapeData.h"
#include "platform/gx/GXGeometry.h"

// What binding decided for one draw. The modes are 0 (absent), 1 (indexed)
// or 2 (direct).
struct NiConsoleRenderer::VertexBinding {
  u32 uiPositions = 1;
  u32 uiNormals = 1;
  u32 uiColors = 0;
  u32 uiTextures = 1;
  u32 uiFormat = 0;
  u32 uiVertices = 0;
  u32 uiTextureSets = 0;

  u32 Attributes() const { return 1 + (uiNormals != 0) + (uiColors != 0) + (uiTextures != 0 ? uiTextureSets : 0); }
};

namespace NiConsoleRendererDetail {

constexpr u32 kMaxTextureSets = 8;
// The most vertices one primitive header can count; a multiple of 3.
constexpr u32 kMaxPrimitiveVertices = 65535;

// Colours as bytes red, green, blue, alpha, each saturating at 0 and 255.
inline void PackColors(u8* pucOut, const NiColorRGBA* pkColors, u32 uiCount) {
  for (u32 i = 0; i < uiCount; ++i) {
    pucOut[4 * i + 0] = NiConsoleSaturateByte(pkColors[i].r);
    pucOut[4 * i + 1] = NiConsoleSaturateByte(pkColors[i].g);
    pucOut[4 * i + 2] = NiConsoleSaturateByte(pkColors[i].b);
    pucOut[4 * i + 3] = NiConsoleSaturateByte(pkColors[i].a);
  }
}

inline u32 TextureSetsOf(const NiGeometryData* pkData) {
  if (pkData->GetTextures() == nullptr) return 0;
  return std::min<u32>(pkData->GetTextureSets(), kMaxTextureSets);
}

// Each vertex as one 16-bit index per indexed attribute.
struct IndexEmitter {
  u32 uiAttributes;
  void operator()(u16 usIndex) const {
    for (u32 i = 0; i < uiAttributes; ++i) GXWriteIndex16(usIndex);
  }
};

inline u32 TriShapeIndexCount(const NiTriShapeData* pkData) {
  return std::min<u32>(3u * pkData->GetActiveTriangleCount(), pkData->GetTriListLength() / 3 * 3);
}

}  // namespace NiConsoleRendererDetail
