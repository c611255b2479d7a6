// The engine's growable array and the sorted searches over it.
//
// MAVOArray keeps its storage in an allocator of its choice (by default the
// one current when it was made). Growing on insert doubles the storage (one,
// then two, four, eight ... records); Reserve makes storage for exactly the
// number asked. Records are moved to new storage with their move (or copy)
// constructor and the old ones destroyed. When storage cannot be had the
// array is left as it was and the insert answers null.
//
// Tables that must be searched are kept sorted ascending by key: a record
// kind names its key and order by specialising MAVOSortKey. Two binary
// searches serve every lookup and ordered insertion; equal keys are inserted
// in front of the existing ones.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "engine/Mem/MAVOAllocator.h"

template <class T>
class MAVOArray {
 public:
  MAVOArray() : allocator_(CMAVOAllocator::GetCurrent()) {}
  explicit MAVOArray(CMAVOAllocator* allocator) : allocator_(allocator) {}
  // Storage for exactly the source's records, from the source's allocator.
  MAVOArray(const MAVOArray& other) : allocator_(other.allocator_) {
    if (other.size() == 0) return;
    if (!Reserve(other.size())) return;
    for (const T& r : other) ::new (static_cast<void*>(end_++)) T(r);
  }
  MAVOArray(MAVOArray&& other) noexcept
      : begin_(other.begin_), end_(other.end_), capEnd_(other.capEnd_), allocator_(other.allocator_) {
    other.begin_ = other.end_ = other.capEnd_ = nullptr;
  }
  MAVOArray& operator=(const MAVOArray&) = delete;
  ~MAVOArray() {
    Clear();
    MAVOFree(begin_);
  }

  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }
  u32 size() const { return static_cast<u32>(end_ - begin_); }
  u32 capacity() const { return static_cast<u32>(capEnd_ - begin_); }
  bool empty() const { return begin_ == end_; }
  T& operator[](u32 i) { return begin_[i]; }
  const T& operator[](u32 i) const { return begin_[i]; }
  CMAVOAllocator* GetAllocator() const { return allocator_.Get(); }

  // Storage for exactly n records (never fewer than the array holds).
  bool Reserve(u32 n) {
    if (n < size()) n = size();
    T* fresh = Allocate(n);
    if (fresh == nullptr && n != 0) return false;
    T* out = fresh;
    for (T* r = begin_; r != end_; ++r) ::new (static_cast<void*>(out++)) T(std::move(*r));
    Replace(fresh, out, fresh + n);
    return true;
  }

  // Moves the records into storage of exactly their number when that
  // storage lies at a lower address than the present one; otherwise keeps
  // the present storage. Answers whether the storage moved.
  bool CompactDown() {
    const u32 n = size();
    T* fresh = Allocate(n);
    if (fresh == nullptr) return false;
    if (fresh > begin_) {
      MAVOFree(fresh);
      return false;
    }
    T* out = fresh;
    for (T* r = begin_; r != end_; ++r) ::new (static_cast<void*>(out++)) T(std::move(*r));
    Replace(fresh, out, fresh + n);
    return true;
  }

  // Inserts a copy of the record before pos; answers its place, or null
  // (array unchanged) when the storage could not grow.
  T* Insert(T* pos, T record) {
    const u32 index = static_cast<u32>(pos - begin_);
    const u32 count = size();
    if (end_ == capEnd_) {
      const u32 grown = count <= 1 ? count + 1 : count * 2;
      T* fresh = Allocate(grown);
      if (fresh == nullptr) return nullptr;
      T* out = fresh;
      for (u32 i = 0; i < index; ++i) ::new (static_cast<void*>(out++)) T(std::move(begin_[i]));
      ::new (static_cast<void*>(out++)) T(std::move(record));
      for (u32 i = index; i < count; ++i) ::new (static_cast<void*>(out++)) T(std::move(begin_[i]));
      Replace(fresh, out, fresh + grown);
      return begin_ + index;
    }
    // Records only need to be move (or copy) constructible: each one moves
    // into the slot above and the old one is destroyed.
    for (T* r = end_; r != begin_ + index; --r) {
      ::new (static_cast<void*>(r)) T(std::move(r[-1]));
      r[-1].~T();
    }
    ::new (static_cast<void*>(begin_ + index)) T(std::move(record));
    ++end_;
    return begin_ + index;
  }
  T* PushBack(T record) { return Insert(end_, std::move(record)); }

  void Erase(T* pos) {
    pos->~T();
    for (T* r = pos; r + 1 != end_; ++r) {
      ::new (static_cast<void*>(r)) T(std::move(r[1]));
      r[1].~T();
    }
    --end_;
  }

  void Clear() {
    while (end_ != begin_) (--end_)->~T();
  }

 private:
  T* Allocate(u32 n) {
    if (n == 0) return nullptr;
    return static_cast<T*>(
        MAVOAllocIn(allocator_.Get(), static_cast<std::size_t>(n) * sizeof(T), __LINE__, "engine/Mem/array"));
  }
  void Replace(T* fresh, T* freshEnd, T* freshCap) {
    Clear();
    MAVOFree(begin_);
    begin_ = fresh;
    end_ = freshEnd;
    capEnd_ = freshCap;
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capEnd_ = nullptr;
  MAVORefPtr allocator_;
};

// Key and order of a sorted record kind. A specialisation provides
//   using Key = ...;
//   static Key Of(const T& record);
//   static bool Less(const Key& a, const Key& b);
template <class T>
struct MAVOSortKey;

// First record whose key is not less than key; end when none.
template <class T>
T* MAVOSortedLowerBound(T* begin, T* end, const typename MAVOSortKey<T>::Key& key) {
  using K = MAVOSortKey<T>;
  auto n = end - begin;
  while (n > 0) {
    T* mid = begin + n / 2;
    if (K::Less(K::Of(*mid), key)) {
      begin = mid + 1;
      n = n - n / 2 - 1;
    } else {
      n = n / 2;
    }
  }
  return begin;
}

// The record whose key equals key; end when none.
template <class T>
T* MAVOSortedFindExact(T* begin, T* end, const typename MAVOSortKey<T>::Key& key) {
  using K = MAVOSortKey<T>;
  T* lo = begin;
  auto n = end - begin;
  while (n > 0) {
    T* mid = lo + n / 2;
    if (K::Less(key, K::Of(*mid))) {
      n = n / 2;
    } else if (K::Less(K::Of(*mid), key)) {
      lo = mid + 1;
      n = n - n / 2 - 1;
    } else {
      return mid;
    }
  }
  return end;
}

// The first record, in order, whose key equals key; end when none.
template <class T>
T* MAVOLinearFind(T* begin, T* end, const typename MAVOSortKey<T>::Key& key) {
  using K = MAVOSortKey<T>;
  for (T* r = begin; r != end; ++r) {
    if (!K::Less(K::Of(*r), key) && !K::Less(key, K::Of(*r))) return r;
  }
  return end;
}

// Inserts at the lower bound of the record's key; null when storage failed.
template <class T>
T* MAVOSortedInsert(MAVOArray<T>& array, const T& record) {
  T* pos = MAVOSortedLowerBound(array.begin(), array.end(), MAVOSortKey<T>::Of(record));
  return array.Insert(pos, record);
}

// ---- Record kinds of the engine's keyed tables ----------------------------

// A signed 32-bit key and a 12-byte value (the track code's keyed tables).
struct MAVOKeyedRecord {
  s32 key;
  u32 value[3];
};
template <>
struct MAVOSortKey<MAVOKeyedRecord> {
  using Key = s32;
  static Key Of(const MAVOKeyedRecord& r) { return r.key; }
  static bool Less(Key a, Key b) { return a < b; }
};
inline void MAVOSortedRecordCopy(MAVOKeyedRecord* record, s32 key, const u32 value[3]) {
  record->key = key;
  record->value[0] = value[0];
  record->value[1] = value[1];
  record->value[2] = value[2];
}

// A text key and one word; a null text orders before every text.
struct MAVOTextKeyedRecord {
  const char* text;
  u32 value;
};
template <>
struct MAVOSortKey<MAVOTextKeyedRecord> {
  using Key = const char*;
  static Key Of(const MAVOTextKeyedRecord& r) { return r.text; }
  static bool Less(Key a, Key b) {
    if (a == nullptr) return b != nullptr;
    if (b == nullptr) return false;
    return std::strcmp(a, b) < 0;
  }
};
inline void MAVOSortedRecordCopy(MAVOTextKeyedRecord* record, const char* text, u32 value) {
  record->text = text;
  record->value = value;
}
