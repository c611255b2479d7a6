/*
 * Turns a list of kept objects into a drawing order, using nodes from a pool with an intrusive
 * free list. Two parallel arrays carry the state: node pointers, and run lengths that count only
 * at a run's first index. Sort fills both, then each sort and split pass shortens the runs before
 * the final pairwise ordering. Callers set the camera, sort, reset the iteration, call Next until
 * null and release the nodes while the list still exists.
 */
#include "NiMain/NiClusterSorter.h"

#include <cstdlib>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiCamera.h"

// Pool.

NiSortNodePool::FreeNode* NiSortNodePool::ms_pkFree = nullptr;
NiSortNodePool::Block* NiSortNodePool::ms_pkBlocks = nullptr;
u32 NiSortNodePool::ms_uiBlockCount = 0;

NiSortNode* NiSortNodePool::Allocate() {
  if (ms_pkFree == nullptr) {
    Block* pkBlock = static_cast<Block*>(MAVOAlloc(sizeof(Block), __LINE__, __FILE__));
    if (pkBlock == nullptr) return nullptr;
    FreeNode* pkNodes = static_cast<FreeNode*>(MAVOAlloc(sizeof(FreeNode) * kBlockSize, __LINE__, __FILE__));
    if (pkNodes == nullptr) {
      MAVOFree(pkBlock);
      return nullptr;
    }
    // The address of node 0 is also the address of the whole array, which is what Shutdown frees.
    pkBlock->m_pkNodes = &pkNodes[0].m_kNode;
    pkBlock->m_pkNext = ms_pkBlocks;
    ms_pkBlocks = pkBlock;
    ++ms_uiBlockCount;
    // The first node is handed out; the other 499 become the free list.
    for (u32 i = 1; i < kBlockSize; ++i) pkNodes[i].m_pkNext = i + 1 < kBlockSize ? &pkNodes[i + 1] : nullptr;
    ms_pkFree = kBlockSize > 1 ? &pkNodes[1] : nullptr;
    return &pkNodes[0].m_kNode;
  }
  FreeNode* pkNode = ms_pkFree;
  ms_pkFree = pkNode->m_pkNext;
  return &pkNode->m_kNode;
}

void NiSortNodePool::Free(NiSortNode* pkNode) {
  if (pkNode == nullptr) return;
  // A free node's own storage holds the link, so its item pointer is overwritten at once and the
  // node must no longer be in use.
  FreeNode* pkFree = reinterpret_cast<FreeNode*>(pkNode);
  pkFree->m_pkNext = ms_pkFree;
  ms_pkFree = pkFree;
}

// Frees nodes still handed out as well, so no sorter may hold any by then.
void NiSortNodePool::Shutdown() {
  while (ms_pkBlocks != nullptr) {
    Block* pkBlock = ms_pkBlocks;
    ms_pkBlocks = pkBlock->m_pkNext;
    MAVOFree(pkBlock->m_pkNodes);
    MAVOFree(pkBlock);
  }
  ms_pkFree = nullptr;
  ms_uiBlockCount = 0;
}

// Sorter.

NiClusterSorter::NiClusterSorter() = default;

NiClusterSorter::~NiClusterSorter() {
  // Must precede FreeArrays: the node array is the only record of which nodes to return.
  ReleaseNodes();
  FreeArrays();
  m_spCamera = nullptr;
}

void NiClusterSorter::SetCamera(NiCamera* pkCamera) { m_spCamera = pkCamera; }

void NiClusterSorter::FreeArrays() {
  MAVODeleteArray(m_ppkNodes);
  MAVODeleteArray(m_puiRuns);
  m_ppkNodes = nullptr;
  m_puiRuns = nullptr;
  m_iCapacity = 0;
}

void NiClusterSorter::Sort(const NiTList<NiAccumulatedObject>& kItems) {
  // Returns the old nodes before the arrays may be replaced, and leaves the count at 0 for every
  // early return below.
  ReleaseNodes();
  const s32 iCount = s32(kItems.GetSize());
  if (iCount == 0 || !m_spCamera) return;
  // Arrays only grow: after 40 objects, a list of 30 reuses them and one of 41 reallocates.
  if (iCount > m_iCapacity) {
    FreeArrays();
    m_ppkNodes = MAVO_NEW_ARRAY(NiSortNode*, u32(iCount));
    m_puiRuns = MAVO_NEW_ARRAY(u32, u32(iCount));
    if (m_ppkNodes == nullptr || m_puiRuns == nullptr) {
      FreeArrays();
      return;
    }
    m_iCapacity = iCount;
  }
  for (const NiTList<NiAccumulatedObject>::Node* pkItem = kItems.GetHead(); pkItem != nullptr;
       pkItem = pkItem->m_pkNext) {
    NiSortNode* pkNode = NiSortNodePool::Allocate();
    // Without memory for a node the object is left out of the order (and is
    // not drawn) rather than written through a null node.
    if (pkNode == nullptr) continue;
    pkNode->m_pkItem = &pkItem->m_element;
    m_spCamera->GetScreenExtents(pkItem->m_element.m_pkObject->GetWorldBound(), pkNode->m_kMin, pkNode->m_kMax);
    m_ppkNodes[m_iCount] = pkNode;
    m_puiRuns[m_iCount] = 0;
    ++m_iCount;
  }
  if (m_iCount == 0) return;
  // Everything starts as one run. Each split relies on the sort just before it, by minimum on the
  // same axis.
  m_puiRuns[0] = u32(m_iCount);

  SortRunsByMinZ();
  SplitByZ();
  SortRunsByMinY();
  SplitByY();
  SortRunsByMinX();
  SplitByX();
  OrderClusters();
}

namespace {
float Axis(const NiPoint3& kPoint, int iAxis) { return iAxis == 0 ? kPoint.x : (iAxis == 1 ? kPoint.y : kPoint.z); }

template <int AXIS>
int CompareMin(const void* pvA, const void* pvB) {
  // qsort passes addresses of array elements, which are themselves node pointers.
  const float fA = Axis((*static_cast<NiSortNode* const*>(pvA))->m_kMin, AXIS);
  const float fB = Axis((*static_cast<NiSortNode* const*>(pvB))->m_kMin, AXIS);
  if (fA < fB) return -1;
  if (fA > fB) return 1;
  return 0;
}
}  // namespace

void NiClusterSorter::SortRunsByMin(int iAxis) {
  int (*pfnCompare)(const void*, const void*) =
      iAxis == 0 ? CompareMin<0> : (iAxis == 1 ? CompareMin<1> : CompareMin<2>);
  for (s32 i = 0; i < m_iCount; i += s32(m_puiRuns[i])) {
    std::qsort(&m_ppkNodes[i], m_puiRuns[i], sizeof(NiSortNode*), pfnCompare);
  }
}

void NiClusterSorter::SplitBy(int iAxis) {
  s32 i = 0;
  s32 iRunEnd = s32(m_puiRuns[0]);
  for (;;) {
    float fMax = Axis(m_ppkNodes[i]->m_kMax, iAxis);
    s32 j = i + 1;
    while (j < iRunEnd && Axis(m_ppkNodes[j]->m_kMin, iAxis) <= fMax) {
      const float fNodeMax = Axis(m_ppkNodes[j]->m_kMax, iAxis);
      // The furthest maximum so far is kept, since a long early interval can reach past later
      // short ones.
      if (fNodeMax > fMax) fMax = fNodeMax;
      ++j;
    }
    m_puiRuns[i] = u32(j - i);
    i = j;
    if (i >= m_iCount) return;
    // The next run's old length is read here, before the loop overwrites that entry with the
    // shorter one.
    if (i == iRunEnd) iRunEnd = i + s32(m_puiRuns[i]);
  }
}

void NiClusterSorter::OrderClusters() {
  NiPoint3 kLoc = m_spCamera->GetWorldTranslate();
  for (s32 i = 0; i < m_iCount; i += s32(m_puiRuns[i])) {
    const u32 uiLength = m_puiRuns[i];
    if (uiLength == 2) {
      if (CompareNodes(m_ppkNodes[i], m_ppkNodes[i + 1], &kLoc) == 1) {
        NiSortNode* pkFirst = m_ppkNodes[i];
        m_ppkNodes[i] = m_ppkNodes[i + 1];
        m_ppkNodes[i + 1] = pkFirst;
      }
    } else if (uiLength > 2) {
      // A result of 0 means the pair has no required order, not that it is equal, so the relation
      // is not the consistent ordering std::qsort needs.
      m_kOrder.Sort(reinterpret_cast<void**>(&m_ppkNodes[i]), uiLength, CompareNodes, &kLoc);
    }
  }
}

int NiClusterSorter::CompareNodes(void* pvA, void* pvB, void* pvCameraLoc) {
  const NiSortNode* pkA = static_cast<const NiSortNode*>(pvA);
  const NiSortNode* pkB = static_cast<const NiSortNode*>(pvB);
  // Strict tests: boxes that merely touch count as overlapping, as in SplitBy.
  if (pkA->m_kMax.x < pkB->m_kMin.x || pkB->m_kMax.x < pkA->m_kMin.x) return 0;
  if (pkA->m_kMax.y < pkB->m_kMin.y || pkB->m_kMax.y < pkA->m_kMin.y) return 0;
  if (pkA->m_kMax.z < pkB->m_kMin.z) return -1;
  if (pkB->m_kMax.z < pkA->m_kMin.z) return 1;

  // Overlapping boxes: the camera's side of the point that divides the
  // centre line in the ratio of the radii decides.
  const NiBound& kBoundA = pkA->m_pkItem->m_pkObject->GetWorldBound();
  const NiBound& kBoundB = pkB->m_pkItem->m_pkObject->GetWorldBound();
  const float fRadii = kBoundA.m_fRadius + kBoundB.m_fRadius;
  // With A of radius 1 at x = 4 and B of radius 3 at the origin, the weight is 0.75 and the split
  // lies at x = 3; a camera at x = 10 gives 4 * 7 > 0, so A is in front. Two zero radii would
  // divide 0 by 0, so the split then falls on A's centre.
  const float fWeight = fRadii == 0.0f ? 1.0f : kBoundB.m_fRadius / fRadii;
  const NiPoint3 kDelta = kBoundA.m_kCenter - kBoundB.m_kCenter;
  const NiPoint3 kSplit = kBoundB.m_kCenter + fWeight * kDelta;
  const NiPoint3& kLoc = *static_cast<const NiPoint3*>(pvCameraLoc);
  return kDelta.Dot(kLoc - kSplit) > 0.0f ? -1 : 1;
}

// Yields null until ResetIteration follows a sort, and again after the node at index 0.
const NiAccumulatedObject* NiClusterSorter::Next() {
  if (m_uiIterator == 0) return nullptr;
  --m_uiIterator;
  return m_ppkNodes[m_uiIterator]->m_pkItem;
}

void NiClusterSorter::ReleaseNodes() {
  for (s32 i = 0; i < m_iCount; ++i) {
    NiSortNodePool::Free(m_ppkNodes[i]);
    m_ppkNodes[i] = nullptr;
  }
  m_iCount = 0;
  // Stops Next from reaching nodes already returned to the pool.
  m_uiIterator = 0;
}
