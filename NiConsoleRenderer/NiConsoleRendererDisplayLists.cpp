// The draw path's display lists: lists of 16-bit indices built for a
// layout of the vertices (kept while the layout stays, patched when only
// the vertex format changed, else rebuilt), called for a draw, and the
// baking of static geometry into display lists with inline vertices. They
// keep to the draw path's rules (NiConsoleRendererGeometry.cpp): a list
// that must be rebuilt gets a new block, and no list names a vertex at or
// past the vertex count it was built for.
#include <algorithm>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleRendererInternal.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiTriStripsData.h"
#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/gx.h"

using namespace NiConsoleRendererDetail;

namespace {
// The vertices one table of indices yields: triangles (three indices each)
// lose those naming a vertex at or past the limit; a strip with such an
// index yields nothing.
struct SubList {
  const u16* pusIndices;
  u32 uiCount;
  bool bTriangles;
};

bool TriangleValid(const u16* pusTriangle, u32 uiLimit) {
  return pusTriangle[0] < uiLimit && pusTriangle[1] < uiLimit && pusTriangle[2] < uiLimit;
}

u32 DrawableVertices(const SubList& kList, u32 uiLimit) {
  if (kList.bTriangles) {
    u32 uiVertices = 0;
    for (u32 i = 0; i + 3 <= kList.uiCount; i += 3) {
      if (TriangleValid(kList.pusIndices + i, uiLimit)) uiVertices += 3;
    }
    return uiVertices;
  }
  for (u32 i = 0; i < kList.uiCount; ++i) {
    if (kList.pusIndices[i] >= uiLimit) return 0;
  }
  return kList.uiCount;
}

// Each vertex with its data inline: position, normal, colour, texture sets.
struct InlineEmitter {
  const NiPoint3* pkPositions;
  const NiPoint3* pkNormals;
  const u8* pucColors;
  const NiPoint2* apkSets[kMaxTextureSets];
  u32 uiSets;
  void operator()(u16 usIndex) const {
    const NiPoint3& kP = pkPositions[usIndex];
    GXWriteF32x3(kP.x, kP.y, kP.z);
    if (pkNormals != nullptr) {
      const NiPoint3& kN = pkNormals[usIndex];
      GXWriteF32x3(kN.x, kN.y, kN.z);
    }
    if (pucColors != nullptr) {
      const u8* pucColor = pucColors + 4 * usIndex;
      GXWriteRGBA8((u32(pucColor[0]) << 24) | (u32(pucColor[1]) << 16) | (u32(pucColor[2]) << 8) | pucColor[3]);
    }
    for (u32 s = 0; s < uiSets; ++s) GXWriteF32x2(apkSets[s][usIndex].x, apkSets[s][usIndex].y);
  }
};

// Writes the primitives of one table into a display list of the capacity
// and answers its used size (0 when nothing was written).
template <class Emit>
u32 WriteSubList(u8* pucList, u32 uiCapacity, u32 uiType, u32 uiFormat, const SubList& kList, u32 uiLimit,
                 u32 uiDrawable, const Emit& kEmit) {
  if (uiCapacity == 0 || uiDrawable == 0) return 0;
  GXBeginDisplayList(pucList, uiCapacity);
  GXResetWriteGatherPipe();
  if (kList.bTriangles) {
    u32 uiNext = 0;
    for (u32 uiLeft = uiDrawable; uiLeft > 0;) {
      const u32 uiVertices = std::min(uiLeft, kMaxPrimitiveVertices);
      GXBegin(GXPrimitive(uiType), GXVtxFmt(uiFormat), u16(uiVertices));
      for (u32 uiSent = 0; uiSent < uiVertices; uiNext += 3) {
        const u16* pusTriangle = kList.pusIndices + uiNext;
        if (!TriangleValid(pusTriangle, uiLimit)) continue;
        kEmit(pusTriangle[0]);
        kEmit(pusTriangle[1]);
        kEmit(pusTriangle[2]);
        uiSent += 3;
      }
      GXEnd();
      uiLeft -= uiVertices;
    }
  } else {
    GXBegin(GXPrimitive(uiType), GXVtxFmt(uiFormat), u16(uiDrawable));
    for (u32 i = 0; i < uiDrawable; ++i) kEmit(kList.pusIndices[i]);
    GXEnd();
  }
  const u32 uiUsed = GXEndDisplayList();
  DCFlushRange(pucList, uiUsed);
  return uiUsed;
}

// Makes the record's used-size and capacity words hold uiEntries words per
// list; new words mean neither list is usable any more.
bool PrepareListEntries(NiConsoleGeometryRendererData* pkRecord, u32 uiEntries) {
  if (pkRecord->m_usListEntries == uiEntries && pkRecord->m_puiDisplayListUsed != nullptr &&
      pkRecord->m_puiDisplayListCapacity != nullptr) {
    return true;
  }
  // Lists laid out for other entries may still be run for a queued frame;
  // only the CPU reads the size words, which go at once.
  for (u32 i = 0; i < 2; ++i) {
    NiConsoleRenderer::RetireBuffer(pkRecord->m_apvDisplayLists[i]);
    pkRecord->m_apvDisplayLists[i] = nullptr;
    pkRecord->m_auiDisplayListBytes[i] = 0;
  }
  MAVOFree(pkRecord->m_puiDisplayListUsed);
  MAVOFree(pkRecord->m_puiDisplayListCapacity);
  pkRecord->m_akListLayout[0] = pkRecord->m_akListLayout[1] = NiConsoleGeometryRendererData::ListLayout();
  pkRecord->m_usListEntries = 0;
  const u32 uiBytes = 2 * uiEntries * sizeof(u32);
  pkRecord->m_puiDisplayListUsed = static_cast<u32*>(MAVOAlloc(uiBytes, __LINE__, __FILE__));
  pkRecord->m_puiDisplayListCapacity = static_cast<u32*>(MAVOAlloc(uiBytes, __LINE__, __FILE__));
  if (pkRecord->m_puiDisplayListUsed == nullptr || pkRecord->m_puiDisplayListCapacity == nullptr) return false;
  std::memset(pkRecord->m_puiDisplayListUsed, 0, uiBytes);
  std::memset(pkRecord->m_puiDisplayListCapacity, 0, uiBytes);
  pkRecord->m_usListEntries = u16(uiEntries);
  return true;
}

u32 ReadBE16(const u8* pucBytes) { return (u32(pucBytes[0]) << 8) | pucBytes[1]; }
}  // namespace

// ---- Display lists ----------------------------------------------------------

namespace {
using ListLayout = NiConsoleGeometryRendererData::ListLayout;

// A list that was built may still be run for a queued frame: its block is
// parked and the list is empty until it is built again.
void ReleaseBuiltList(NiConsoleGeometryRendererData* pkRecord, u8 ucList) {
  if (pkRecord->m_akListLayout[ucList].m_ucBuilt != 0) {
    NiConsoleRenderer::RetireBuffer(pkRecord->m_apvDisplayLists[ucList]);
    pkRecord->m_apvDisplayLists[ucList] = nullptr;
    pkRecord->m_auiDisplayListBytes[ucList] = 0;
  }
  pkRecord->m_akListLayout[ucList] = ListLayout();
}

// Builds list ucTarget from the tables (one sub-list each) with the
// emitter, into a new block when the list was built before.
template <class Emit>
bool BuildLists(NiConsoleGeometryRendererData* pkRecord, u8 ucTarget, const SubList* pkLists, u32 uiLists, u32 uiLimit,
                bool bDirect, u32 uiSets, bool bNormals, bool bColors, u32 uiType, u32 uiFormat, const Emit& kEmit) {
  u32* puiCapacity = pkRecord->m_puiDisplayListCapacity + ucTarget * uiLists;
  u32* puiUsed = pkRecord->m_puiDisplayListUsed + ucTarget * uiLists;
  u32 uiTotal = 0;
  for (u32 k = 0; k < uiLists; ++k) {
    const u32 uiDrawable = DrawableVertices(pkLists[k], uiLimit);
    puiCapacity[k] = uiDrawable != 0 ? NiConsoleRenderer::GetDisplayListSize(bDirect, uiDrawable, uiSets, bNormals,
                                                                             bColors, uiSets != 0)
                                     : 0;
    puiUsed[k] = 0;
    uiTotal += puiCapacity[k];
  }
  void*& pvList = pkRecord->m_apvDisplayLists[ucTarget];
  u32& uiBytes = pkRecord->m_auiDisplayListBytes[ucTarget];
  ReleaseBuiltList(pkRecord, ucTarget);
  if (uiTotal == 0) return true;
  if (!NiConsoleRenderer::EnsureBuffer(pvList, uiBytes, uiTotal)) {
    std::memset(puiCapacity, 0, uiLists * sizeof(u32));
    return false;
  }
  DCInvalidateRange(pvList, uiTotal);
  u32 uiOffset = 0;
  for (u32 k = 0; k < uiLists; ++k) {
    puiUsed[k] = WriteSubList(static_cast<u8*>(pvList) + uiOffset, puiCapacity[k], uiType, uiFormat, pkLists[k],
                              uiLimit, DrawableVertices(pkLists[k], uiLimit), kEmit);
    uiOffset += puiCapacity[k];
  }
  return true;
}

// Copies the current list into list ucTarget with every primitive header
// carrying the vertex format (the vertices stay as they are).
bool PatchInto(NiConsoleGeometryRendererData* pkRecord, u8 ucTarget, u32 uiPerVertex, u32 uiFormat) {
  const u8 ucFrom = pkRecord->m_ucDisplayListIndex;
  const void* pvFrom = pkRecord->m_apvDisplayLists[ucFrom];
  const u32 uiBytes = pkRecord->m_auiDisplayListBytes[ucFrom];
  const u32 uiLists = pkRecord->m_usListEntries;
  if (pvFrom == nullptr) return false;
  void*& pvList = pkRecord->m_apvDisplayLists[ucTarget];
  u32& uiTargetBytes = pkRecord->m_auiDisplayListBytes[ucTarget];
  ReleaseBuiltList(pkRecord, ucTarget);
  if (!NiConsoleRenderer::EnsureBuffer(pvList, uiTargetBytes, uiBytes)) return false;
  std::memcpy(pvList, pvFrom, uiBytes);
  u32* puiCapacity = pkRecord->m_puiDisplayListCapacity;
  u32* puiUsed = pkRecord->m_puiDisplayListUsed;
  std::memcpy(puiCapacity + ucTarget * uiLists, puiCapacity + ucFrom * uiLists, uiLists * sizeof(u32));
  std::memcpy(puiUsed + ucTarget * uiLists, puiUsed + ucFrom * uiLists, uiLists * sizeof(u32));
  u8* pucList = static_cast<u8*>(pvList);
  u32 uiOffset = 0;
  for (u32 k = 0; k < uiLists; ++k) {
    const u32 uiUsed = puiUsed[ucTarget * uiLists + k];
    for (u32 uiAt = 0; uiAt + 3 <= uiUsed && pucList[uiOffset + uiAt] >= GX_CMD_PRIMITIVE_FIRST;) {
      u8& ucOpcode = pucList[uiOffset + uiAt];
      ucOpcode = u8((ucOpcode & 0xF8) | uiFormat);
      uiAt += 3 + ReadBE16(&ucOpcode + 1) * uiPerVertex;
    }
    uiOffset += puiCapacity[ucTarget * uiLists + k];
  }
  DCFlushRange(pvList, uiBytes);
  return true;
}

// Makes the record's current list the one built for this layout: reused
// when one of the two lists has it, patched from the current one when only
// the vertex format changed, else built into the other list.
void PrepareIndexedLists(NiConsoleGeometryRendererData* pkRecord, const SubList* pkLists, u32 uiLists,
                         const ListLayout& kLayout, u32 uiAttributes, u32 uiType) {
  if (!PrepareListEntries(pkRecord, uiLists)) return;
  u8& ucCurrent = pkRecord->m_ucDisplayListIndex;
  const u8 ucOther = u8(ucCurrent ^ 1);
  if (pkRecord->m_akListLayout[ucCurrent] == kLayout) return;
  if (pkRecord->m_akListLayout[ucOther] == kLayout) {
    ucCurrent = ucOther;
    return;
  }
  const ListLayout& kCurrent = pkRecord->m_akListLayout[ucCurrent];
  const u8 ucTarget = kCurrent.m_ucBuilt != 0 ? ucOther : ucCurrent;
  bool bBuilt = false;
  if (ucTarget != ucCurrent && kCurrent.SameVertices(kLayout)) {
    bBuilt = PatchInto(pkRecord, ucTarget, 2 * uiAttributes, kLayout.m_ucFormat);
  }
  if (!bBuilt) {
    bBuilt = BuildLists(pkRecord, ucTarget, pkLists, uiLists, kLayout.m_uiVertices, false, kLayout.m_usTextureSets,
                        kLayout.m_ucNormals != 0, kLayout.m_ucColors != 0, uiType, kLayout.m_ucFormat,
                        IndexEmitter{uiAttributes});
  }
  if (bBuilt) pkRecord->m_akListLayout[ucTarget] = kLayout;
  ucCurrent = ucTarget;
}
}  // namespace

void NiConsoleRenderer::CallDisplayLists(const NiConsoleGeometryRendererData* pkRecord) {
  const u8 ucList = pkRecord->m_ucDisplayListIndex;
  const u8* pucList = static_cast<const u8*>(pkRecord->m_apvDisplayLists[ucList]);
  const u32 uiLists = pkRecord->m_usListEntries;
  if (pucList == nullptr || pkRecord->m_puiDisplayListUsed == nullptr) return;
  const u32* puiCapacity = pkRecord->m_puiDisplayListCapacity + ucList * uiLists;
  const u32* puiUsed = pkRecord->m_puiDisplayListUsed + ucList * uiLists;
  u32 uiOffset = 0;
  for (u32 k = 0; k < uiLists; ++k) {
    if (puiUsed[k] != 0) GXCallDisplayList(pucList + uiOffset, puiUsed[k]);
    uiOffset += puiCapacity[k];
  }
}

namespace {
ListLayout LayoutFor(u32 uiWireframe, u32 uiFormat, u32 uiNormals, u32 uiColors, u32 uiTextureSets, u32 uiIndices,
                     u32 uiVertices) {
  ListLayout kLayout;
  kLayout.m_ucBuilt = 1;
  kLayout.m_ucWireframe = u8(uiWireframe);
  kLayout.m_ucFormat = u8(uiFormat);
  kLayout.m_ucNormals = uiNormals != 0;
  kLayout.m_ucColors = uiColors != 0;
  kLayout.m_usTextureSets = u16(uiTextureSets);
  kLayout.m_uiIndices = uiIndices;
  kLayout.m_uiVertices = uiVertices;
  return kLayout;
}

// One table per strip over the data's index list (the strips follow one
// another in it), and the indices of all strips; null when none could be
// had. The caller frees the tables.
SubList* StripLists(const NiTriStripsData* pkData, u32& uiIndices) {
  const u32 uiStrips = pkData->GetStripCount();
  SubList* pkLists = MAVO_NEW_ARRAY(SubList, std::max<u32>(uiStrips, 1));
  if (pkLists == nullptr) return nullptr;
  const u16* pusNext = pkData->GetStripLists();
  uiIndices = 0;
  for (u32 k = 0; k < uiStrips; ++k) {
    const u32 uiLength = pkData->GetStripLengths()[k];
    pkLists[k] = {pusNext, uiLength, false};
    pusNext += uiLength;
    uiIndices += uiLength;
  }
  return pkLists;
}
}  // namespace

void NiConsoleRenderer::BuildTriShapeDisplayList(NiTriShapeData* pkData, NiConsoleGeometryRendererData* pkRecord,
                                                 const VertexBinding& kBinding) {
  const u32 uiIndices = TriShapeIndexCount(pkData);
  const SubList kList = {pkData->GetTriList(), uiIndices, true};
  const ListLayout kLayout = LayoutFor(m_uiWireframe, kBinding.uiFormat, kBinding.uiNormals, kBinding.uiColors,
                                       kBinding.uiTextureSets, uiIndices, kBinding.uiVertices);
  PrepareIndexedLists(pkRecord, &kList, 1, kLayout, kBinding.Attributes(),
                      m_uiWireframe != 0 ? GX_LINESTRIP : GX_TRIANGLES);
}

void NiConsoleRenderer::BuildTriStripsDisplayList(NiTriStripsData* pkData, NiConsoleGeometryRendererData* pkRecord,
                                                  const VertexBinding& kBinding) {
  u32 uiIndices = 0;
  SubList* pkLists = StripLists(pkData, uiIndices);
  if (pkLists == nullptr) return;
  const u32 uiStrips = pkData->GetStripCount();
  const ListLayout kLayout = LayoutFor(m_uiWireframe, kBinding.uiFormat, kBinding.uiNormals, kBinding.uiColors,
                                       kBinding.uiTextureSets, uiIndices, kBinding.uiVertices);
  PrepareIndexedLists(pkRecord, pkLists, uiStrips, kLayout, kBinding.Attributes(),
                      m_uiWireframe != 0 ? GX_LINESTRIP : GX_TRIANGLESTRIP);
  MAVODeleteArray(pkLists);
}

// ---- Baking -----------------------------------------------------------------

u32 NiConsoleRenderer::PrecacheGeometry(NiGeometry* pkGeometry, u32 uiFlag) {
  if (pkGeometry == nullptr || uiFlag == 0 || pkGeometry->GetSkinInstance() != nullptr) return 0;
  NiGeometryData* pkData = pkGeometry->GetModelData();
  if (pkData == nullptr || pkData->GetVertices() == nullptr) return 0;
  NiTriShapeData* pkShape = NiKindCast<NiTriShapeData>(pkData);
  NiTriStripsData* pkStrips = NiKindCast<NiTriStripsData>(pkData);
  if (pkShape == nullptr && pkStrips == nullptr) return 0;
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  if (pkRecord != nullptr && pkRecord->m_ucBaked != 0) return 0;
  if (pkRecord == nullptr) {
    pkRecord = MAVO_NEW NiConsoleGeometryRendererData;
    if (pkRecord == nullptr) return 0;
    pkData->SetRendererData(pkRecord);
  }
  pkRecord->m_uiLastDrawFrame = ms_uiFrameCounter;
  if (pkShape != nullptr) {
    BakeTriShape(pkShape);
  } else {
    BakeTriStrips(pkStrips);
  }
  // A list that could not be made leaves the data as it was.
  if (pkRecord->m_akListLayout[0].m_ucBuilt == 0) return 0;
  pkData->ReplaceArrays(0, nullptr, nullptr, nullptr, nullptr);
  if (pkShape != nullptr) {
    pkShape->SetTriangles(pkShape->GetTriangleCount(), nullptr);
  } else {
    pkStrips->SetStrips(pkStrips->GetStripCount(), pkStrips->GetStripLengths(), nullptr);
  }
  pkRecord->m_ucBaked = 1;
  return 1;
}

namespace {
// Sets up the record for baking and answers the emitter of the data's
// vertices; the colour table (when the data has colours) is the caller's
// to free.
InlineEmitter PrepareBake(NiConsoleGeometryRendererData* pkRecord, const NiGeometryData* pkData, u32 uiSets,
                          u8*& pucColors, u32 uiVertices) {
  pkRecord->m_usTextureSets = u16(uiSets);
  pkRecord->m_ucPositionIndex = pkData->GetVertices() != nullptr;
  pkRecord->m_ucNormalIndex = pkData->GetNormals() != nullptr;
  pkRecord->m_ucColorIndex = 0;
  pkRecord->m_ucDisplayListIndex = 0;
  pucColors = nullptr;
  if (pkData->GetColors() != nullptr) {
    pucColors = MAVO_NEW_ARRAY(u8, 4 * std::max<u32>(uiVertices, 1));
    if (pucColors != nullptr) {
      PackColors(pucColors, pkData->GetColors(), uiVertices);
      pkRecord->m_ucColorIndex = 1;
    }
  }
  InlineEmitter kEmit = {pkData->GetVertices(), pkData->GetNormals(), pucColors, {}, uiSets};
  for (u32 s = 0; s < uiSets; ++s) kEmit.apkSets[s] = pkData->GetTextureSet(u16(s));
  return kEmit;
}

// A failed bake leaves an empty, unbuilt list: the data keeps its arrays.
void BakeLists(NiConsoleGeometryRendererData* pkRecord, const SubList* pkLists, u32 uiLists, u32 uiVertices, u32 uiSets,
               const InlineEmitter& kEmit, u32 uiType, u32 uiIndices) {
  pkRecord->m_akListLayout[0] = pkRecord->m_akListLayout[1] = ListLayout();
  for (u32 i = 0; i < 2; ++i) {
    NiConsoleRenderer::RetireBuffer(pkRecord->m_apvDisplayLists[i]);
    pkRecord->m_apvDisplayLists[i] = nullptr;
    pkRecord->m_auiDisplayListBytes[i] = 0;
  }
  if (!PrepareListEntries(pkRecord, uiLists)) return;
  if (BuildLists(pkRecord, 0, pkLists, uiLists, uiVertices, true, uiSets, kEmit.pkNormals != nullptr,
                 kEmit.pucColors != nullptr, uiType, GX_VTXFMT0, kEmit)) {
    pkRecord->m_akListLayout[0] = LayoutFor(uiType == GX_LINESTRIP, 0, kEmit.pkNormals != nullptr,
                                            kEmit.pucColors != nullptr, uiSets, uiIndices, uiVertices);
  }
}
}  // namespace

void NiConsoleRenderer::BakeTriShape(NiTriShapeData* pkData) {
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  if (pkRecord == nullptr || pkData->GetVertices() == nullptr || pkData->GetTriList() == nullptr) return;
  const u32 uiVertices = pkData->GetVertexCount();
  const u32 uiSets = TextureSetsOf(pkData);
  u8* pucColors = nullptr;
  const InlineEmitter kEmit = PrepareBake(pkRecord, pkData, uiSets, pucColors, uiVertices);
  const u32 uiIndices = TriShapeIndexCount(pkData);
  const SubList kList = {pkData->GetTriList(), uiIndices, true};
  BakeLists(pkRecord, &kList, 1, uiVertices, uiSets, kEmit, m_uiWireframe != 0 ? GX_LINESTRIP : GX_TRIANGLES,
            uiIndices);
  MAVODeleteArray(pucColors);
}

void NiConsoleRenderer::BakeTriStrips(NiTriStripsData* pkData) {
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  if (pkRecord == nullptr || pkData->GetVertices() == nullptr || pkData->GetStripLists() == nullptr ||
      pkData->GetStripLengths() == nullptr) {
    return;
  }
  const u32 uiVertices = std::min<u32>(pkData->GetActiveVertexCount(), pkData->GetVertexCount());
  const u32 uiSets = TextureSetsOf(pkData);
  u32 uiIndices = 0;
  SubList* pkLists = StripLists(pkData, uiIndices);
  if (pkLists == nullptr) return;
  const u32 uiStrips = pkData->GetStripCount();
  u8* pucColors = nullptr;
  const InlineEmitter kEmit = PrepareBake(pkRecord, pkData, uiSets, pucColors, uiVertices);
  BakeLists(pkRecord, pkLists, uiStrips, uiVertices, uiSets, kEmit,
            m_uiWireframe != 0 ? GX_LINESTRIP : GX_TRIANGLESTRIP, uiIndices);
  MAVODeleteArray(pucColors);
  MAVODeleteArray(pkLists);
}
