// A growable array with holes. Slots hold elements of any type; a slot
// equal to a value-initialised element (null) is empty. Removal empties a
// slot in place so that indices stay stable, and the array grows by its own
// fixed step, not by doubling.
#pragma once

#include <utility>

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

template <class T>
class NiTArray {
 public:
  MAVO_ALLOC_OPERATORS

  explicit NiTArray(u32 capacity = 1, u32 growBy = 1)
      : m_pBase(Allocate(capacity)), m_uiMaxSize(m_pBase != nullptr ? capacity : 0), m_usGrowBy(growBy) {}
  virtual ~NiTArray() { MAVODeleteArray(m_pBase); }

  NiTArray(const NiTArray&) = delete;
  NiTArray& operator=(const NiTArray&) = delete;

  u32 GetAllocatedSize() const { return m_uiMaxSize; }
  u32 GetSize() const { return m_uiSize; }
  u32 GetEffectiveSize() const { return m_uiESize; }
  u32 GetGrowBy() const { return m_usGrowBy; }
  void SetGrowBy(u32 growBy) { m_usGrowBy = growBy; }
  T* GetBase() const { return m_pBase; }

  // The element at index; an empty element beyond the used size.
  T GetAt(u32 index) const { return index < m_uiSize ? m_pBase[index] : T(); }

  // For index below the used size: stores element, keeping the count of
  // non-empty slots.
  void SetAt(u32 index, T element) {
    if (index >= m_uiSize) return;
    const bool wasEmpty = IsEmpty(m_pBase[index]);
    const bool isEmpty = IsEmpty(element);
    if (wasEmpty && !isEmpty) ++m_uiESize;
    if (!wasEmpty && isEmpty) --m_uiESize;
    m_pBase[index] = std::move(element);
  }

  // Stores element at index, growing to index + the grow step when index is
  // beyond the capacity. Nothing is stored when the array cannot grow there
  // (that size would pass the 32-bit limit, or no memory).
  void SetAtAndGrow(u32 index, T element) {
    if (index >= m_uiMaxSize) {
      // Worked out in 64 bits: wrapped to a small size, the resize would
      // empty the slots beyond it.
      const u64 wanted = u64(index) + m_usGrowBy;
      if (wanted > 0xFFFFFFFFu) return;
      Resize(u32(wanted));
    }
    if (index >= m_uiMaxSize) return;
    if (index < m_uiSize) {
      SetAt(index, std::move(element));
      return;
    }
    m_uiSize = index + 1;
    if (!IsEmpty(element)) ++m_uiESize;
    m_pBase[index] = std::move(element);
  }

  // Appends after the highest used slot; answers the index.
  u32 Add(T element) {
    const u32 index = m_uiSize;
    SetAtAndGrow(index, std::move(element));
    return index;
  }

  // Empties the slot and answers what it held (empty beyond the used size).
  // Removing the last slot shrinks the used size by that one slot only.
  T RemoveAt(u32 index) {
    if (index >= m_uiSize) return T();
    T element = std::move(m_pBase[index]);
    m_pBase[index] = T();
    if (!IsEmpty(element)) --m_uiESize;
    if (index == m_uiSize - 1) m_uiSize = index;
    return element;
  }

  // Sets the capacity to n; slots from n up are emptied first.
  void Resize(u32 n) {
    if (n == m_uiMaxSize) return;
    if (n < m_uiSize) {
      for (u32 i = n; i < m_uiSize; ++i) {
        if (!IsEmpty(m_pBase[i])) --m_uiESize;
        m_pBase[i] = T();
      }
      m_uiSize = n;
    }
    T* storage = Allocate(n);
    if (n != 0 && storage == nullptr) return;
    for (u32 i = 0; i < m_uiSize; ++i) storage[i] = std::move(m_pBase[i]);
    MAVODeleteArray(m_pBase);
    m_pBase = storage;
    m_uiMaxSize = n;
  }

 private:
  static bool IsEmpty(const T& element) { return element == T(); }
  static T* Allocate(u32 n) { return MAVONewArray<T>(n, __LINE__, "NiMain/NiTArray"); }

  T* m_pBase;
  u32 m_uiMaxSize;
  u32 m_uiSize = 0;
  u32 m_uiESize = 0;
  u32 m_usGrowBy;
};
