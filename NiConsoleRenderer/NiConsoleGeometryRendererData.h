// The renderer's record on one geometry data object: the double-buffered
// copies of the vertex attributes and display lists that the graphics
// processor reads, up to a frame behind the CPU. Made on the first draw of
// the data and hung on its renderer-data pointer; freed by the renderer's
// purge, at once or once the processor can no longer read it. On that purge
// the record adopts the data's own vertex arrays, which the processor may
// still read too.
//
// Every copy and list remembers what it was sized for (its bytes) and each
// display list the vertex layout it was built for, so that a draw with
// another layout uses or rebuilds the other list, and data that outgrew a
// buffer gets a new one (the old one is parked until the processor is done
// with it).
//
// Every buffer is an engine block: the copies, tangent frames, display lists
// and size words are raw blocks (MAVOAlloc), the adopted arrays the data's
// own MAVO_NEW_ARRAY arrays. The destructor frees all of them.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiColorRGBA;
class NiPoint2;
class NiPoint3;

class NiConsoleGeometryRendererData {
 public:
  MAVO_ALLOC_OPERATORS

  // What a display list's vertices carry: every indexed attribute is one
  // 16-bit index per vertex.
  struct ListLayout {
    u8 m_ucBuilt = 0;      // 0: the list holds nothing usable
    u8 m_ucWireframe = 0;  // line strips instead of triangles
    u8 m_ucFormat = 0;     // vertex format: 1 with normal/binormal/tangent
    u8 m_ucNormals = 0;
    u8 m_ucColors = 0;
    u16 m_usTextureSets = 0;
    u32 m_uiIndices = 0;   // indices of the shape or of all strips
    u32 m_uiVertices = 0;  // the vertex count its indices were checked against
    bool SameVertices(const ListLayout& kOther) const {
      return m_ucBuilt != 0 && kOther.m_ucBuilt != 0 && m_ucWireframe == kOther.m_ucWireframe &&
             m_ucNormals == kOther.m_ucNormals && m_ucColors == kOther.m_ucColors &&
             m_usTextureSets == kOther.m_usTextureSets && m_uiIndices == kOther.m_uiIndices &&
             m_uiVertices == kOther.m_uiVertices;
    }
    bool operator==(const ListLayout& kOther) const { return SameVertices(kOther) && m_ucFormat == kOther.m_ucFormat; }
  };

  NiConsoleGeometryRendererData() = default;
  ~NiConsoleGeometryRendererData();

  NiConsoleGeometryRendererData(const NiConsoleGeometryRendererData&) = delete;
  NiConsoleGeometryRendererData& operator=(const NiConsoleGeometryRendererData&) = delete;

  u8 m_ucPositionIndex = 0;
  u8 m_ucNormalIndex = 0;
  u8 m_ucColorIndex = 0;
  u8 m_ucTextureIndex = 0;
  u8 m_ucTangentFramesInUse = 0;
  u8 m_ucTangentFrameIndex = 0;
  u8 m_ucDisplayListIndex = 0;
  u8 m_ucWireframe = 0;
  u8 m_ucBaked = 0;
  u16 m_usTextureSets = 0;
  void* m_apvPositions[2] = {nullptr, nullptr};
  void* m_apvNormals[2] = {nullptr, nullptr};
  void* m_apvColors[2] = {nullptr, nullptr};
  void* m_apvTextures[2] = {nullptr, nullptr};
  void* m_apvTangentFrames[2] = {nullptr, nullptr};
  u32 m_auiTangentFramesComputed[2] = {0, 0};
  u32 m_uiTangentFrameStamp = 0;
  u32 m_uiLastDrawFrame = 0;
  u32* m_puiDisplayListUsed = nullptr;
  u32* m_puiDisplayListCapacity = nullptr;
  void* m_apvDisplayLists[2] = {nullptr, nullptr};
  NiPoint3* m_pkAdoptedVertices = nullptr;
  NiPoint3* m_pkAdoptedNormals = nullptr;
  NiColorRGBA* m_pkAdoptedColors = nullptr;
  NiPoint2* m_pkAdoptedTextures = nullptr;

  // The bytes each buffer above was allocated with.
  u32 m_auiPositionBytes[2] = {0, 0};
  u32 m_auiNormalBytes[2] = {0, 0};
  u32 m_auiColorBytes[2] = {0, 0};
  u32 m_auiTextureBytes[2] = {0, 0};
  u32 m_auiTangentFrameBytes[2] = {0, 0};
  u32 m_auiDisplayListBytes[2] = {0, 0};
  // The layout each display list was built for; the used-size and capacity
  // words hold m_usListEntries words per list (one per strip), list 0's
  // first.
  ListLayout m_akListLayout[2];
  u16 m_usListEntries = 0;
  // The skin instance whose deformed buffers were sized here, and their
  // vertex counts.
  const void* m_pvSkin = nullptr;
  u32 m_auiSkinVertices[2] = {0, 0};
};
