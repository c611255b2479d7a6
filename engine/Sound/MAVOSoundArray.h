// The growable arrays of the sound layer (a producer's listeners, a music
// plug-in's tracks, the sound-name table): begin, end and end of capacity.
// A full array grows from n entries to room for n + 1 when n is 0 or 1,
// else for 2n. Elements are copied into the new block; a failed allocation
// leaves the array as it was and the element is not added.
#pragma once

#include <new>
#include <utility>

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

template <class T>
class MAVOSoundArray {
 public:
  MAVOSoundArray() = default;
  ~MAVOSoundArray() { Clear(); }
  MAVOSoundArray(const MAVOSoundArray&) = delete;
  MAVOSoundArray& operator=(const MAVOSoundArray&) = delete;

  u32 Size() const { return static_cast<u32>(m_end - m_begin); }
  u32 Capacity() const { return static_cast<u32>(m_capacityEnd - m_begin); }
  T& operator[](u32 index) { return m_begin[index]; }
  const T& operator[](u32 index) const { return m_begin[index]; }

  bool Append(const T& value) {
    if (m_end == m_capacityEnd) {
      const u32 n = Size();
      const u32 room = n <= 1 ? n + 1 : 2 * n;
      T* block = static_cast<T*>(MAVOAlloc(room * static_cast<u32>(sizeof(T)), __LINE__, __FILE__));
      if (block == nullptr) return false;
      for (u32 i = 0; i < n; ++i) {
        new (block + i) T(std::move(m_begin[i]));
        m_begin[i].~T();
      }
      MAVOFree(m_begin);
      m_begin = block;
      m_end = block + n;
      m_capacityEnd = block + room;
    }
    new (m_end) T(value);
    ++m_end;
    return true;
  }

  void Clear() {
    for (T* p = m_begin; p != m_end; ++p) p->~T();
    MAVOFree(m_begin);
    m_begin = m_end = m_capacityEnd = nullptr;
  }

 private:
  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_capacityEnd = nullptr;
};
