// Orders a small group of items by a pairwise comparison that need not be
// consistent: every pairwise answer is recorded, then the items are placed
// from the back to the front, cycles broken by a fixed rule. The cluster
// sorter of the alpha-blended drawing uses it for every cluster of more than
// two items, frame after frame; the arrays grow only for a larger group than
// ever before.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiVisibilityMatrix {
 public:
  MAVO_ALLOC_OPERATORS

  // Negative when a must be placed before b, positive when b must be placed
  // before a, 0 when their order does not matter.
  using CompareFunction = int (*)(void* pvA, void* pvB, void* pvContext);

  explicit NiVisibilityMatrix(u32 uiCapacity);
  ~NiVisibilityMatrix();

  NiVisibilityMatrix(const NiVisibilityMatrix&) = delete;
  NiVisibilityMatrix& operator=(const NiVisibilityMatrix&) = delete;

  // Orders the uiCount items of the caller's array in place; true when a
  // cycle had to be broken.
  bool Sort(void** ppvItems, u32 uiCount, CompareFunction pfnCompare, void* pvContext);

  u32 GetCapacity() const { return m_uiCapacity; }

 private:
  void Allocate(u32 uiCapacity);
  void Free();
  void Build(void** ppvItems, u32 uiCount, CompareFunction pfnCompare, void* pvContext);
  bool Order(void** ppvOut, u32 uiCount);

  u32 m_uiCapacity = 0;
  u32 m_uiCellCount = 0;
  // ahead[a * count + b] = 1 when item b must be placed before item a.
  u8* m_pucAhead = nullptr;
  // How many unplaced items must come after each item; -1 once placed.
  s32* m_piLaterCount = nullptr;
  // How many items must come before each item.
  s32* m_piEarlierCount = nullptr;
  void** m_ppvItems = nullptr;
};
