// Orders the objects an accumulator kept so that they can be drawn back to
// front. Each object's world bound is projected to a screen box (x, y and a
// depth from 0 at the near plane to 1 at the far plane); the boxes are
// sorted and split into clusters whose intervals chain together, first by
// depth, then by y, then by x, and the objects inside each cluster are put
// in front-to-back order by pairwise comparison. The node array then holds
// the nearest first, and iteration runs from the last node to the first.
#pragma once

#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTList.h"
#include "NiMain/NiVisibilityMatrix.h"

class NiAVObject;
class NiCamera;

// One object kept by an accumulator, with the camera's passed-plane set as
// it was when the object was kept; the object is drawn with that set.
struct NiAccumulatedObject {
  NiAVObject* m_pkObject = nullptr;
  u32 m_auiPassedPlanes[4] = {0, 0, 0, 0};

  bool operator==(const NiAccumulatedObject& kOther) const { return m_pkObject == kOther.m_pkObject; }
};

// An object and its screen box: x, y, depth.
struct NiSortNode {
  const NiAccumulatedObject* m_pkItem;
  NiPoint3 m_kMin;
  NiPoint3 m_kMax;
};

// Sort nodes come from one program-wide pool that allocates them 500 at a
// time and takes them back at every finish; blocks are freed only at
// program end.
class NiSortNodePool {
 public:
  static constexpr u32 kBlockSize = 500;

  // A node from the free list (a new block when it is empty), or null.
  static NiSortNode* Allocate();
  static void Free(NiSortNode* pkNode);
  static u32 GetBlockCount() { return ms_uiBlockCount; }
  // Program end: frees every block.
  static void Shutdown();

 private:
  struct Block {
    Block* m_pkNext;
    NiSortNode* m_pkNodes;
  };
  union FreeNode {
    FreeNode* m_pkNext;
    NiSortNode m_kNode;
  };
  static FreeNode* ms_pkFree;
  static Block* ms_pkBlocks;
  static u32 ms_uiBlockCount;
};

class NiClusterSorter {
 public:
  MAVO_ALLOC_OPERATORS

  NiClusterSorter();
  virtual ~NiClusterSorter();
  NiClusterSorter(const NiClusterSorter&) = delete;
  NiClusterSorter& operator=(const NiClusterSorter&) = delete;

  // The camera the screen boxes are taken from (counted); null lets go.
  void SetCamera(NiCamera* pkCamera);
  NiCamera* GetCamera() const { return m_spCamera; }

  // Builds the nodes of the listed objects and orders them.
  virtual void Sort(const NiTList<NiAccumulatedObject>& kItems);
  // Iteration back to front: the objects from the last node to the first.
  virtual void ResetIteration() { m_uiIterator = u32(m_iCount); }
  virtual const NiAccumulatedObject* Next();
  // Every node back to the pool; the arrays stay for the next frame.
  virtual void ReleaseNodes();

  // -1 when a lies in front of b, 1 when behind, 0 when their screen boxes
  // do not overlap in x or y (their order does not matter). pvCameraLoc is
  // the camera's world location (an NiPoint3).
  static int CompareNodes(void* pvA, void* pvB, void* pvCameraLoc);

  // The node array and the run lengths (at each run's first index), for
  // inspection.
  s32 GetCount() const { return m_iCount; }
  s32 GetCapacity() const { return m_iCapacity; }
  const NiSortNode* GetNode(s32 i) const { return m_ppkNodes[i]; }
  u32 GetRun(s32 i) const { return m_puiRuns[i]; }

 protected:
  void SortRunsByMinX() { SortRunsByMin(0); }
  void SortRunsByMinY() { SortRunsByMin(1); }
  void SortRunsByMinZ() { SortRunsByMin(2); }
  void SplitByX() { SplitBy(0); }
  void SplitByY() { SplitBy(1); }
  void SplitByZ() { SplitBy(2); }
  void OrderClusters();

 private:
  void SortRunsByMin(int iAxis);
  void SplitBy(int iAxis);
  void FreeArrays();

  NiRefPtr<NiCamera> m_spCamera;
  s32 m_iCount = 0;
  s32 m_iCapacity = 0;
  NiSortNode** m_ppkNodes = nullptr;
  u32* m_puiRuns = nullptr;
  u32 m_uiIterator = 0;
  NiVisibilityMatrix m_kOrder{16};
};
