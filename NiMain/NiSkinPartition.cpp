/*
 * Loads, saves, compares and frees the partitions of a skin. A partition is a set of counts and
 * separately allocated arrays whose lengths follow from those counts, so the counts come first in
 * the record. Reading, writing and comparing share one field order and a few element helpers,
 * which accept a null array where one is empty or could not be read. The partition array has one
 * owner, which frees the old array before it takes another.
 */
#include "NiMain/NiSkinPartition.h"

#include <cstring>

#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSkinPartition, NiObject);

namespace {
// A new array of uiCount elements read from the stream; null for none, and
// null with the stream marked when the file cannot hold them or no memory
// can be had.
template <class T>
T* ReadElements(NiStream& kStream, u32 uiCount) {
  if (uiCount == 0) return nullptr;
  // The count is widened to 64 bits so that a huge one cannot wrap to a small byte size and pass.
  // The check comes before the allocation, so a damaged count does not ask for memory the file
  // cannot fill.
  if (!kStream.CheckAvailable(u64(uiCount) * sizeof(T))) return nullptr;
  T* pArray = MAVO_NEW_ARRAY(T, uiCount);
  if (pArray == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  NiBinaryLoad(kStream, pArray, uiCount);
  return pArray;
}

// Written only when present; a missing array of a non-zero count goes out
// as zeros so that the record keeps its layout.
template <class T>
void WriteElements(NiStream& kStream, const T* pArray, u32 uiCount) {
  if (pArray != nullptr) {
    NiBinarySave(kStream, pArray, uiCount);
    return;
  }
  for (u32 i = 0; i < uiCount; ++i) NiBinarySave(kStream, T(0));
}

// Two null arrays match and a null one never matches a filled one, but a count of 0 matches
// whatever the pointers are. Elements are compared as bytes, so weights of 0.0 and -0.0 count as
// different.
template <class T>
bool ElementsEqual(const T* pA, const T* pB, u32 uiCount) {
  if (uiCount == 0) return true;
  if (pA == nullptr || pB == nullptr) return pA == pB;
  return std::memcmp(pA, pB, uiCount * sizeof(T)) == 0;
}
}  // namespace

NiSkinPartitionEntry::~NiSkinPartitionEntry() {
  MAVODeleteArray(m_pusBones);
  MAVODeleteArray(m_pfWeights);
  MAVODeleteArray(m_pusVertexMap);
  MAVODeleteArray(m_pucBonePalette);
  MAVODeleteArray(m_pusTriList);
  MAVODeleteArray(m_pusStripLengths);
}

// Strips of 5 and 4 indices give 9, while 12 triangles without strips give 36. With strips the
// triangle count plays no part, and missing strip lengths give 0.
u32 NiSkinPartitionEntry::GetIndexCount() const {
  if (m_usStrips == 0) return u32(m_usTriangles) * 3;
  u32 uiCount = 0;
  if (m_pusStripLengths != nullptr) {
    for (u32 i = 0; i < m_usStrips; ++i) uiCount += m_pusStripLengths[i];
  }
  return uiCount;
}

NiSkinPartition::~NiSkinPartition() {
  // The renderers are called before the arrays go, while this object is still whole.
  NiRenderer::PurgeSkinPartitionDataAll(this);
  FreePartitions();
}

NiObject* NiSkinPartition::Create() { return MAVO_NEW NiSkinPartition; }

void NiSkinPartition::FreePartitions() {
  MAVODeleteArray(m_pkPartitions);
  m_pkPartitions = nullptr;
  m_uiPartitions = 0;
}

// Passing the array already held changes only the count and frees nothing. A null array sets the
// count to 0, so loops over the partitions never reach a null pointer.
void NiSkinPartition::SetPartitions(u32 uiCount, NiSkinPartitionEntry* pkPartitions) {
  if (pkPartitions != m_pkPartitions) FreePartitions();
  m_uiPartitions = pkPartitions != nullptr ? uiCount : 0;
  m_pkPartitions = pkPartitions;
}

void NiSkinPartition::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  // Emptied first, so an early return leaves no partitions rather than the old ones.
  FreePartitions();
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  // Every partition holds at least its five counts and a flag byte.
  if (uiCount == 0 || !kStream.CheckAvailable(u64(uiCount) * 11)) return;
  m_pkPartitions = MAVO_NEW_ARRAY(NiSkinPartitionEntry, uiCount);
  if (m_pkPartitions == nullptr) {
    kStream.MarkCutShort();
    return;
  }
  // Set before the loop: if the file ends early, the entries not reached keep their default zero
  // counts and null arrays and can still be saved, compared and freed.
  m_uiPartitions = uiCount;
  for (u32 p = 0; p < uiCount && !kStream.IsCutShort(); ++p) {
    NiSkinPartitionEntry& kEntry = m_pkPartitions[p];
    NiBinaryLoad(kStream, kEntry.m_usVertices);
    NiBinaryLoad(kStream, kEntry.m_usTriangles);
    NiBinaryLoad(kStream, kEntry.m_usBones);
    NiBinaryLoad(kStream, kEntry.m_usStrips);
    NiBinaryLoad(kStream, kEntry.m_usBonesPerVertex);
    // One value per vertex and bone influence: 100 vertices with 4 bones each give 400. The cast
    // makes the product unsigned, and even 65535 * 65535 fits in 32 bits.
    const u32 uiPerVertex = u32(kEntry.m_usVertices) * kEntry.m_usBonesPerVertex;
    kEntry.m_pusBones = ReadElements<u16>(kStream, kEntry.m_usBones);
    kEntry.m_pusVertexMap = ReadElements<u16>(kStream, kEntry.m_usVertices);
    kEntry.m_pfWeights = ReadElements<f32>(kStream, uiPerVertex);
    if (kEntry.m_usStrips != 0) {
      // The strip lengths must be in place before the index list is read, because GetIndexCount
      // sums them.
      kEntry.m_pusStripLengths = ReadElements<u16>(kStream, kEntry.m_usStrips);
      kEntry.m_pusTriList = ReadElements<u16>(kStream, kEntry.GetIndexCount());
    } else {
      kEntry.m_pusTriList = ReadElements<u16>(kStream, u32(kEntry.m_usTriangles) * 3);
    }
    u8 ucHasBonePalette = 0;
    NiBinaryLoad(kStream, ucHasBonePalette);
    if (ucHasBonePalette != 0) kEntry.m_pucBonePalette = ReadElements<u8>(kStream, uiPerVertex);
  }
}

void NiSkinPartition::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiPartitions);
  for (u32 p = 0; p < m_uiPartitions; ++p) {
    const NiSkinPartitionEntry& kEntry = m_pkPartitions[p];
    NiBinarySave(kStream, kEntry.m_usVertices);
    NiBinarySave(kStream, kEntry.m_usTriangles);
    NiBinarySave(kStream, kEntry.m_usBones);
    NiBinarySave(kStream, kEntry.m_usStrips);
    NiBinarySave(kStream, kEntry.m_usBonesPerVertex);
    const u32 uiPerVertex = u32(kEntry.m_usVertices) * kEntry.m_usBonesPerVertex;
    WriteElements(kStream, kEntry.m_pusBones, kEntry.m_usBones);
    WriteElements(kStream, kEntry.m_pusVertexMap, kEntry.m_usVertices);
    WriteElements(kStream, kEntry.m_pfWeights, uiPerVertex);
    if (kEntry.m_usStrips != 0) WriteElements(kStream, kEntry.m_pusStripLengths, kEntry.m_usStrips);
    WriteElements(kStream, kEntry.m_pusTriList, kEntry.GetIndexCount());
    // The flag tells the reader whether palette bytes follow, so a missing palette is left out,
    // not written as zeros like the other arrays.
    NiBinarySave(kStream, u8(kEntry.m_pucBonePalette != nullptr ? 1 : 0));
    if (kEntry.m_pucBonePalette != nullptr) NiBinarySave(kStream, kEntry.m_pucBonePalette, uiPerVertex);
  }
}

bool NiSkinPartition::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiSkinPartition* pkOther = static_cast<const NiSkinPartition*>(pkObject);
  if (m_uiPartitions != pkOther->m_uiPartitions) return false;
  for (u32 p = 0; p < m_uiPartitions; ++p) {
    const NiSkinPartitionEntry& kA = m_pkPartitions[p];
    const NiSkinPartitionEntry& kB = pkOther->m_pkPartitions[p];
    if (kA.m_usVertices != kB.m_usVertices || kA.m_usTriangles != kB.m_usTriangles || kA.m_usBones != kB.m_usBones ||
        kA.m_usStrips != kB.m_usStrips || kA.m_usBonesPerVertex != kB.m_usBonesPerVertex) {
      return false;
    }
    const u32 uiPerVertex = u32(kA.m_usVertices) * kA.m_usBonesPerVertex;
    if (!ElementsEqual(kA.m_pusBones, kB.m_pusBones, kA.m_usBones)) return false;
    if (!ElementsEqual(kA.m_pusVertexMap, kB.m_pusVertexMap, kA.m_usVertices)) return false;
    if (!ElementsEqual(kA.m_pfWeights, kB.m_pfWeights, uiPerVertex)) return false;
    if (kA.m_usStrips != 0) {
      if (!ElementsEqual(kA.m_pusStripLengths, kB.m_pusStripLengths, kA.m_usStrips)) return false;
      if (kA.GetIndexCount() != kB.GetIndexCount()) return false;
    }
    if (!ElementsEqual(kA.m_pusTriList, kB.m_pusTriList, kA.GetIndexCount())) return false;
    // Presence is compared separately, since with no vertices or no bones per vertex the length is
    // 0 and ElementsEqual would not look at the pointers.
    if ((kA.m_pucBonePalette == nullptr) != (kB.m_pucBonePalette == nullptr)) return false;
    if (!ElementsEqual(kA.m_pucBonePalette, kB.m_pucBonePalette, kA.m_pucBonePalette != nullptr ? uiPerVertex : 0)) {
      return false;
    }
  }
  return true;
}
