// The renderer's record on one geometry data object: the double-buffered
// copies of the vertex attributes and display lists that the graphics
// processor reads, up to a frame behind the CPU. Made on the first draw of
// the data and hung on its renderer-data pointer; freed by the renderer's
// purge, at once or once the processor can no longer read it. On that purge
// the record adopts the data's own vertex arrays, which the processor may
// still read too.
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
};
