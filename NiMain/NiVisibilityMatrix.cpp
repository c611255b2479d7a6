/*
 * Orders a group by asking for each pair once and then filling the output from the last slot to
 * the first. Sort makes room, Build records the answers in a matrix and in counts per item, and
 * Order uses up those counts while placing. Build must therefore run before each Order, with the
 * same item count. The arrays are kept between calls, so one object can serve only one Sort at a
 * time.
 */
#include "NiMain/NiVisibilityMatrix.h"

namespace {
constexpr const char* kVisibilityMatrixUnit = "NiMain/NiVisibilityMatrix";
}

NiVisibilityMatrix::NiVisibilityMatrix(u32 uiCapacity) { Allocate(uiCapacity); }

NiVisibilityMatrix::~NiVisibilityMatrix() { Free(); }

void NiVisibilityMatrix::Allocate(u32 uiCapacity) {
  m_uiCapacity = uiCapacity;
  m_uiCellCount = uiCapacity * uiCapacity;
  m_pucAhead = static_cast<u8*>(MAVOAlloc(std::size_t(uiCapacity) * uiCapacity, __LINE__, kVisibilityMatrixUnit));
  m_piLaterCount = static_cast<s32*>(MAVOAlloc(std::size_t(uiCapacity) * sizeof(s32), __LINE__, kVisibilityMatrixUnit));
  m_piEarlierCount =
      static_cast<s32*>(MAVOAlloc(std::size_t(uiCapacity) * sizeof(s32), __LINE__, kVisibilityMatrixUnit));
  m_ppvItems = static_cast<void**>(MAVOAlloc(std::size_t(uiCapacity) * sizeof(void*), __LINE__, kVisibilityMatrixUnit));
  // It is all four arrays or none: Free also sets the capacity back to 0, which is how Sort
  // notices the failure.
  if (uiCapacity != 0 &&
      (m_pucAhead == nullptr || m_piLaterCount == nullptr || m_piEarlierCount == nullptr || m_ppvItems == nullptr)) {
    Free();
  }
}

void NiVisibilityMatrix::Free() {
  MAVOFree(m_pucAhead);
  MAVOFree(m_piLaterCount);
  MAVOFree(m_piEarlierCount);
  MAVOFree(m_ppvItems);
  m_pucAhead = nullptr;
  m_piLaterCount = m_piEarlierCount = nullptr;
  m_ppvItems = nullptr;
  m_uiCapacity = m_uiCellCount = 0;
}

bool NiVisibilityMatrix::Sort(void** ppvItems, u32 uiCount, CompareFunction pfnCompare, void* pvContext) {
  if (uiCount > m_uiCapacity) {
    // Nothing is carried over to the larger arrays, since Build fills every cell that Order reads.
    Free();
    Allocate(uiCount);
  }
  // No room for the group: the items stay in their order.
  if (uiCount > m_uiCapacity) return false;
  Build(ppvItems, uiCount, pfnCompare, pvContext);
  return Order(ppvItems, uiCount);
}

void NiVisibilityMatrix::Build(void** ppvItems, u32 uiCount, CompareFunction pfnCompare, void* pvContext) {
  for (u32 k = 0; k < uiCount; ++k) {
    m_piLaterCount[k] = 0;
    m_piEarlierCount[k] = 0;
    // Order writes into the caller's array while it still needs the items, so it reads them from
    // this copy.
    m_ppvItems[k] = ppvItems[k];
    // Rows are uiCount cells long, not the capacity, so a small group uses only the front of the
    // matrix.
    m_pucAhead[std::size_t(k) * uiCount + k] = 0;
  }
  for (u32 i = 0; i < uiCount; ++i) {
    for (u32 j = i + 1; j < uiCount; ++j) {
      // Four items take 6 calls. Both cells of the pair are written even for 0, because they may
      // hold answers from an earlier group.
      const int iOrder = pfnCompare(m_ppvItems[i], m_ppvItems[j], pvContext);
      u8& ucJAfterI = m_pucAhead[std::size_t(j) * uiCount + i];
      u8& ucIAfterJ = m_pucAhead[std::size_t(i) * uiCount + j];
      if (iOrder == 0) {
        ucJAfterI = 0;
        ucIAfterJ = 0;
      } else if (iOrder < 0) {
        ucJAfterI = 1;
        ucIAfterJ = 0;
        ++m_piLaterCount[i];
        ++m_piEarlierCount[j];
      } else {
        ucJAfterI = 0;
        ucIAfterJ = 1;
        ++m_piLaterCount[j];
        ++m_piEarlierCount[i];
      }
    }
  }
}

bool NiVisibilityMatrix::Order(void** ppvOut, u32 uiCount) {
  bool bCycle = false;
  for (u32 uiPos = uiCount; uiPos-- > 0;) {
    // The lowest index with nothing unplaced left to come after it.
    u32 k = uiCount;
    // With 0 before 1 before 2 the later counts are 1, 1, 0: item 2 takes the last slot, which
    // frees 1 and then 0. Items without any order between them come out reversed, as the lowest
    // index is placed furthest back.
    for (u32 m = 0; m < uiCount; ++m) {
      if (m_piLaterCount[m] == 0) {
        k = m;
        break;
      }
    }
    if (k == uiCount) {
      // What is left forms a cycle: the unplaced item with the fewest
      // items after it, then the most before it, then the lowest index.
      bCycle = true;
      for (u32 m = 0; m < uiCount; ++m) {
        if (m_piLaterCount[m] <= 0) continue;
        // For the cycle 0 before 1 before 2 before 0 all counts tie, so index 0 goes last and the
        // result is 1, 2, 0.
        if (k == uiCount || m_piLaterCount[m] < m_piLaterCount[k] ||
            (m_piLaterCount[m] == m_piLaterCount[k] && m_piEarlierCount[m] > m_piEarlierCount[k])) {
          k = m;
        }
      }
    }
    if (k == uiCount) break;
    ppvOut[uiPos] = m_ppvItems[k];
    for (u32 m = 0; m < uiCount; ++m) {
      // After a broken cycle this can also lower an item already placed, from -1 to -2. Both
      // searches skip any negative count, so it is not placed twice.
      if (m_pucAhead[std::size_t(k) * uiCount + m] != 0) --m_piLaterCount[m];
    }
    m_piEarlierCount[k] = 0;
    m_piLaterCount[k] = -1;
  }
  return bCycle;
}
