// Shared pieces of the drawing tests: geometry data built from short
// tables, property and effect states, a camera frame, and the recorder
// lines of one call.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiTriStripsData.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXRecorder.h"

namespace drawtest {

template <class T>
T* NewArray(std::initializer_list<T> kValues) {
  if (kValues.size() == 0) return nullptr;
  T* pkArray = MAVO_NEW_ARRAY(T, u32(kValues.size()));
  u32 i = 0;
  for (const T& kValue : kValues) pkArray[i++] = kValue;
  return pkArray;
}

// What a vertex table carries besides positions.
struct VertexKinds {
  bool bNormals = false;
  bool bColors = false;
  u16 usSets = 0;
};

// A unit quad in the z = 0 plane facing +z: corners (0,0), (1,0), (1,1),
// (0,1), texture coordinates equal to x, y (each further set shifted by
// 1), white-ish colours.
struct Quad {
  NiPoint3* pkPositions;
  NiPoint3* pkNormals;
  NiColorRGBA* pkColors;
  NiPoint2* pkTextures;
  explicit Quad(const VertexKinds& kKinds) {
    pkPositions = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    pkNormals = kKinds.bNormals ? NewArray<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}) : nullptr;
    pkColors =
        kKinds.bColors ? NewArray<NiColorRGBA>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}) : nullptr;
    pkTextures = nullptr;
    if (kKinds.usSets != 0) {
      pkTextures = MAVO_NEW_ARRAY(NiPoint2, 4u * kKinds.usSets);
      for (u32 s = 0; s < kKinds.usSets; ++s) {
        for (u32 i = 0; i < 4; ++i) pkTextures[4 * s + i] = NiPoint2(pkPositions[i].x + f32(s), pkPositions[i].y);
      }
    }
  }
};

// The quad as two triangles (0,1,2) and (0,2,3).
inline NiTriShapeData* QuadShape(const VertexKinds& kKinds) {
  Quad kQuad(kKinds);
  auto* pkData = MAVO_NEW NiTriShapeData(4, kQuad.pkPositions, kQuad.pkNormals, kQuad.pkColors, kQuad.pkTextures, 2,
                                         NewArray<u16>({0, 1, 2, 0, 2, 3}));
  pkData->SetTextureSets(kKinds.usSets);
  return pkData;
}

// The quad as strips of the given lengths over one index table.
inline NiTriStripsData* QuadStrips(const VertexKinds& kKinds, std::initializer_list<u16> kLengths,
                                   std::initializer_list<u16> kIndices) {
  Quad kQuad(kKinds);
  u16 usTriangles = 0;
  for (u16 usLength : kLengths) usTriangles = u16(usTriangles + usLength - 2);
  auto* pkData =
      MAVO_NEW NiTriStripsData(4, kQuad.pkPositions, kQuad.pkNormals, kQuad.pkColors, kQuad.pkTextures, usTriangles,
                               u16(kLengths.size()), NewArray<u16>(kLengths), NewArray<u16>(kIndices));
  pkData->SetTextureSets(kKinds.usSets);
  return pkData;
}

inline NiConsoleGeometryRendererData* RecordOf(const NiGeometryData* pkData) {
  return static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
}

// The current display list's bytes.
inline const u8* CurrentList(const NiGeometryData* pkData) {
  const NiConsoleGeometryRendererData* pkRecord = RecordOf(pkData);
  return static_cast<const u8*>(pkRecord->m_apvDisplayLists[pkRecord->m_ucDisplayListIndex]);
}

// The recorded lines of the calls named, in order.
inline std::vector<std::string> Calls(std::initializer_list<const char*> kNames) {
  std::vector<std::string> kOut;
  for (const std::string& kLine : GXRecorderLines()) {
    for (const char* pcName : kNames) {
      const std::string kPrefix = std::string(pcName) + "(";
      if (kLine.compare(0, kPrefix.size(), kPrefix) == 0) kOut.push_back(kLine);
    }
  }
  return kOut;
}

inline size_t CountOf(const char* pcName) { return GXRecorderLinesOf(pcName).size(); }

}  // namespace drawtest
