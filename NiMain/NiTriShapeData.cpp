/*
 * Holds a triangle list with its optional shared-normal groups, and computes smooth normals from
 * both. Loading reads the list, then the groups, whose indices are packed into pool blocks, and
 * finally checks every index against the vertex count, because the normal calculation writes
 * through them unchecked. The groups only point into the pool, so FreeGroups releases groups and
 * pool together. Triangle count and list length are separate fields, and code that walks the list
 * must respect both.
 */
#include "NiMain/NiTriShapeData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTriShapeData, NiTriBasedGeomData);

NiTriShapeData::NiTriShapeData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                               NiPoint2* pkTexture, u16 usTriangles, u16* pusTriList)
    : NiTriBasedGeomData(usVertices, pkVertex, pkNormal, pkColor, pkTexture, usTriangles),
      m_uiTriListLength(3u * usTriangles),
      m_pusTriList(pusTriList) {}

NiTriShapeData::NiTriShapeData() = default;

NiTriShapeData::~NiTriShapeData() {
  MAVODeleteArray(m_pusTriList);
  FreeGroups();
}

NiObject* NiTriShapeData::Create() { return MAVO_NEW NiTriShapeData; }

void NiTriShapeData::FreeGroups() {
  // The chain is let go one block at a time: a long chain read from a file
  // must not take one nested call per block.
  while (PoolBlock* pkBlock = m_pkIndexPool) {
    // The head moves on before the block is deleted, since the link to the next block lies inside
    // it.
    m_pkIndexPool = pkBlock->m_pkNext;
    MAVODeleteArray(pkBlock->m_pusArray);
    delete pkBlock;
  }
  MAVODeleteArray(m_pkSharedNormalGroups);
  m_pkSharedNormalGroups = nullptr;
  m_usSharedNormalGroups = 0;
}

void NiTriShapeData::SetTriangles(u16 usTriangles, u16* pusTriList) {
  // Passing the current list again changes only the counts: SetTriangles(10, GetTriList()) keeps
  // the array and sets the length to 30. The array must really hold that many indices, as nothing
  // here can check it.
  if (m_pusTriList != pusTriList) MAVODeleteArray(m_pusTriList);
  m_pusTriList = pusTriList;
  m_usTriangles = usTriangles;
  m_uiTriListLength = 3u * usTriangles;
}

void NiTriShapeData::GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const {
  // Positions are taken in 32 bits, so that triangles past 21,845 are
  // addressed too.
  const u32 uiFirst = 3u * usTriangle;
  // With 36 entries, triangle 11 starts at 33 and ends exactly at 36, so it is read; triangle 12
  // would need 39 and gets three zeros.
  if (m_pusTriList == nullptr || uiFirst + 3 > m_uiTriListLength) {
    usI0 = usI1 = usI2 = 0;
    return;
  }
  usI0 = m_pusTriList[uiFirst];
  usI1 = m_pusTriList[uiFirst + 1];
  usI2 = m_pusTriList[uiFirst + 2];
}

void NiTriShapeData::GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const {
  usPrimitives = m_usTriangles;
  pusLengths = nullptr;
  pusList = m_pusTriList;
  // Counted from the triangles even when the list is null, which is how GetQueryTriangleCount
  // recognises data that has lost its list.
  uiIndices = 3u * m_usTriangles;
}

u16 NiTriShapeData::WalkableTriangles(u16 usActive) const {
  if (m_pusTriList == nullptr) return 0;
  u32 uiTriangles = usActive < m_usTriangles ? usActive : m_usTriangles;
  // The smallest of three limits wins: 20 active triangles, 12 in the data and a list of 30
  // entries give 10.
  if (uiTriangles > m_uiTriListLength / 3) uiTriangles = m_uiTriListLength / 3;
  return u16(uiTriangles);
}

void NiTriShapeData::CalculateNormals() {
  CreateNormals(true);
  if (m_pkNormal != nullptr && m_pkVertex != nullptr) {
    const u16 usTriangles = WalkableTriangles(GetActiveTriangleCount());
    // Groups are looked up by vertex number, so they are usable only when there is exactly one for
    // each vertex.
    const bool bGroups = m_pkSharedNormalGroups != nullptr && m_usSharedNormalGroups == m_usVertices;
    for (u32 t = 0; t < usTriangles; ++t) {
      const u16* pusCorners = m_pusTriList + 3 * t;
      const NiPoint3& kP0 = m_pkVertex[pusCorners[0]];
      const NiPoint3& kP1 = m_pkVertex[pusCorners[1]];
      const NiPoint3& kP2 = m_pkVertex[pusCorners[2]];
      // For corners (0,0,0), (2,0,0) and (0,2,0) the edges (2,0,0) and (-2,2,0) cross to (0,0,4),
      // which becomes about (0,0,1). Being unit, each face weighs the same whatever its area.
      const NiPoint3 kUnit = UnitizeFaceNormal((kP1 - kP0).Cross(kP2 - kP1));
      for (u32 c = 0; c < 3; ++c) m_pkNormal[pusCorners[c]] += kUnit;
      if (!bGroups) continue;
      for (u32 c = 0; c < 3; ++c) {
        const SharedNormalGroup& kGroup = m_pkSharedNormalGroups[pusCorners[c]];
        // The corner itself got its share in the loop above, so a group that also lists its own
        // vertex would count the face twice.
        for (u32 g = kGroup.m_usCount; g-- > 0;) m_pkNormal[kGroup.m_pusIndices[g]] += kUnit;
      }
    }
    u16 usVertices = GetActiveVertexCount();
    // The active count may not reach past the normal array. Vertices beyond it keep their plain
    // sums.
    if (usVertices > m_usVertices) usVertices = m_usVertices;
    NiPoint3::UnitizeArray(m_pkNormal, usVertices, sizeof(NiPoint3));
  }
  MarkAsChanged(NORMAL_MASK);
}

// Stream.

NiTriShapeData::PoolBlock* NiTriShapeData::AddPoolBlock(u32 uiCapacity) {
  PoolBlock* pkBlock = MAVO_NEW PoolBlock;
  if (pkBlock == nullptr) return nullptr;
  pkBlock->m_pusArray = MAVO_NEW_ARRAY(u16, uiCapacity);
  if (pkBlock->m_pusArray == nullptr) {
    delete pkBlock;
    return nullptr;
  }
  pkBlock->m_pusCursor = pkBlock->m_pusArray;
  pkBlock->m_usCapacity = u16(uiCapacity);
  pkBlock->m_usLeft = u16(uiCapacity);
  // Linked in only once its array exists, so a failed allocation leaves the pool as it was.
  pkBlock->m_pkNext = m_pkIndexPool;
  m_pkIndexPool = pkBlock;
  return pkBlock;
}

u16* NiTriShapeData::TakeFromPool(u16 usCount) {
  // The first block from the head with enough room is taken. With a single full block of 100, a
  // group of 150 gets a new block of 200, which leaves 50 for later groups.
  PoolBlock* pkBlock = m_pkIndexPool;
  while (pkBlock != nullptr && pkBlock->m_usLeft < usCount) pkBlock = pkBlock->m_pkNext;
  if (pkBlock == nullptr) {
    // Twice the head block, but never too small for the group itself.
    u32 uiCapacity = m_pkIndexPool != nullptr ? 2u * m_pkIndexPool->m_usCapacity : 0;
    // Capacities are stored in 16 bits, so doubling stops at 65,535. A group's count is 16 bits
    // too and always fits.
    if (uiCapacity > 0xFFFF) uiCapacity = 0xFFFF;
    if (uiCapacity < usCount) uiCapacity = usCount;
    pkBlock = AddPoolBlock(uiCapacity);
    if (pkBlock == nullptr) return nullptr;
  }
  u16* pusList = pkBlock->m_pusCursor;
  pkBlock->m_pusCursor += usCount;
  pkBlock->m_usLeft = u16(pkBlock->m_usLeft - usCount);
  return pusList;
}

void NiTriShapeData::ReadSharedNormalGroups(NiStream& kStream) {
  u16 usGroups = 0;
  NiBinaryLoad(kStream, usGroups);
  // Every group holds at least its count.
  if (usGroups == 0 || kStream.IsCutShort() || !kStream.CheckAvailable(u64(usGroups) * 2)) return;
  m_pkSharedNormalGroups = MAVO_NEW_ARRAY(SharedNormalGroup, usGroups);
  // The first block holds one index per group.
  if (m_pkSharedNormalGroups == nullptr || AddPoolBlock(usGroups) == nullptr) {
    kStream.MarkCutShort();
    return;
  }
  // Set only after the array and the first block exist, so loops over the groups never meet a null
  // array.
  m_usSharedNormalGroups = usGroups;
  for (u32 i = 0; i < usGroups && !kStream.IsCutShort(); ++i) {
    u16 usCount = 0;
    NiBinaryLoad(kStream, usCount);
    // An empty group keeps its default count of 0 and null list, which the later loops accept.
    if (usCount == 0 || kStream.IsCutShort() || !kStream.CheckAvailable(u64(usCount) * 2)) continue;
    u16* pusList = TakeFromPool(usCount);
    if (pusList == nullptr) {
      kStream.MarkCutShort();
      return;
    }
    NiBinaryLoad(kStream, pusList, usCount);
    m_pkSharedNormalGroups[i].m_usCount = usCount;
    m_pkSharedNormalGroups[i].m_pusIndices = pusList;
  }
}

void NiTriShapeData::ReadFromStream(NiStream& kStream) {
  NiTriBasedGeomData::ReadFromStream(kStream);
  // The object may already hold a list and groups, which are released before new ones are read.
  MAVODeleteArray(m_pusTriList);
  m_pusTriList = nullptr;
  FreeGroups();
  NiBinaryLoad(kStream, m_uiTriListLength);
  m_pusTriList = ReadIndices(kStream, m_uiTriListLength);
  if (kStream.IsCutShort()) return;
  ReadSharedNormalGroups(kStream);
  if (kStream.IsCutShort()) return;

  // Triangles read their corners from the list and every corner and group
  // entry addresses the vertex arrays: all of it must hold.
  bool bSound = m_uiTriListLength >= 3u * m_usTriangles &&
                (m_pusTriList == nullptr || IndicesInRange(m_pusTriList, m_uiTriListLength, m_usVertices));
  for (u32 i = 0; bSound && i < m_usSharedNormalGroups; ++i) {
    const SharedNormalGroup& kGroup = m_pkSharedNormalGroups[i];
    bSound = kGroup.m_pusIndices == nullptr || IndicesInRange(kGroup.m_pusIndices, kGroup.m_usCount, m_usVertices);
  }
  if (!bSound) {
    // List, length and triangle count are cleared together, so no count is left that promises
    // indices. The vertices stay.
    SetTriangles(0, nullptr);
    FreeGroups();
  }
}

void NiTriShapeData::WriteToStream(NiStream& kStream) {
  NiTriBasedGeomData::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiTriListLength);
  if (m_pusTriList != nullptr) {
    NiBinarySave(kStream, m_pusTriList, m_uiTriListLength);
  } else {
    // A list the renderer dropped goes out as zeros: the record keeps its
    // layout.
    for (u32 i = 0; i < m_uiTriListLength; ++i) NiBinarySave(kStream, u16(0));
  }
  // The order must match ReadSharedNormalGroups: the number of groups, then for each its count
  // and, unless that is 0, its indices.
  NiBinarySave(kStream, m_usSharedNormalGroups);
  for (u32 i = 0; i < m_usSharedNormalGroups; ++i) {
    const SharedNormalGroup& kGroup = m_pkSharedNormalGroups[i];
    NiBinarySave(kStream, kGroup.m_usCount);
    if (kGroup.m_usCount != 0) NiBinarySave(kStream, kGroup.m_pusIndices, kGroup.m_usCount);
  }
}

bool NiTriShapeData::Equals(const NiObject* pkObject) const {
  if (!NiTriBasedGeomData::Equals(pkObject)) return false;
  const NiTriShapeData* pkOther = static_cast<const NiTriShapeData*>(pkObject);
  if (m_uiTriListLength != pkOther->m_uiTriListLength) return false;
  // A missing list equals only another missing list. This also keeps null pointers out of memcmp,
  // which relies on the lengths having been found equal.
  if (m_pusTriList == nullptr || pkOther->m_pusTriList == nullptr) return m_pusTriList == pkOther->m_pusTriList;
  return std::memcmp(m_pusTriList, pkOther->m_pusTriList, std::size_t(m_uiTriListLength) * sizeof(u16)) == 0;
}

void NiTriShapeData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeomData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriShapeData::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_uiTriListLength", m_uiTriListLength));
  pkStrings->Add(NiGetViewerString("m_pusTriList", static_cast<const void*>(m_pusTriList)));
}
