// A hash map with chained buckets and a fixed bucket count per instance (37
// in every map of the engine; there is no rehashing). How keys hash and
// compare, and how an item takes or lets go of its key and value, are
// virtual operations, so string maps and counted values share the code.
// Newer items of a bucket come first in its chain.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

template <class TKEY, class TVAL>
class NiTMap {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr u32 kDefaultBuckets = 37;

  struct Item {
    MAVO_ALLOC_OPERATORS
    TKEY m_key = TKEY();
    TVAL m_val = TVAL();
    Item* m_pNext = nullptr;
  };

  explicit NiTMap(u32 bucketCount = kDefaultBuckets)
      : m_uiHashSize(bucketCount != 0 ? bucketCount : 1),
        m_ppHashTable(MAVONewArray<Item*>(m_uiHashSize, __LINE__, "NiMain/NiTMap")) {}
  virtual ~NiTMap() {
    RemoveAllItems();
    MAVODeleteArray(m_ppHashTable);
  }

  NiTMap(const NiTMap&) = delete;
  NiTMap& operator=(const NiTMap&) = delete;

  u32 GetCount() const { return m_uiCount; }
  u32 GetBucketCount() const { return m_uiHashSize; }

  // Sets key to value: the item already holding an equal key is cleared and
  // refilled, else a new item goes in front of its bucket's chain.
  void Insert(const TKEY& key, const TVAL& value) {
    if (m_ppHashTable == nullptr) return;
    const u32 index = HashIndex(key);
    for (Item* item = m_ppHashTable[index]; item != nullptr; item = item->m_pNext) {
      if (KeysEqual(item->m_key, key)) {
        ClearItem(item);
        StoreItem(item, key, value);
        return;
      }
    }
    Item* item = new (__LINE__, "NiMain/NiTMap") Item;
    if (item == nullptr) return;
    StoreItem(item, key, value);
    item->m_pNext = m_ppHashTable[index];
    m_ppHashTable[index] = item;
    ++m_uiCount;
  }

  bool Lookup(const TKEY& key, TVAL& value) const {
    if (m_ppHashTable == nullptr) return false;
    for (Item* item = m_ppHashTable[HashIndex(key)]; item != nullptr; item = item->m_pNext) {
      if (KeysEqual(item->m_key, key)) {
        value = item->m_val;
        return true;
      }
    }
    return false;
  }

  // The chain of one bucket (tests and debugging).
  const Item* GetBucket(u32 index) const {
    return m_ppHashTable != nullptr && index < m_uiHashSize ? m_ppHashTable[index] : nullptr;
  }

  // Integer and pointer keys: the key modulo the bucket count, unsigned.
  virtual u32 HashIndex(const TKEY& key) const {
    if constexpr (std::is_pointer_v<TKEY>) {
      return u32(reinterpret_cast<std::uintptr_t>(key) % m_uiHashSize);
    } else {
      return u32(static_cast<std::make_unsigned_t<TKEY>>(key) % m_uiHashSize);
    }
  }
  virtual bool KeysEqual(const TKEY& a, const TKEY& b) const { return a == b; }
  virtual void StoreItem(Item* item, const TKEY& key, const TVAL& value) {
    item->m_key = key;
    item->m_val = value;
  }
  virtual void ClearItem(Item*) {}

 protected:
  // Unlinks and frees every item, head first, clearing each; counted values
  // are let go with their item. Derived maps that own their keys call this
  // from their own destructor, where ClearItem still reaches them.
  void RemoveAllItems() {
    if (m_ppHashTable == nullptr) return;
    for (u32 i = 0; i < m_uiHashSize; ++i) {
      while (Item* item = m_ppHashTable[i]) {
        m_ppHashTable[i] = item->m_pNext;
        ClearItem(item);
        MAVODelete(item);
      }
    }
    m_uiCount = 0;
  }

 private:
  u32 m_uiCount = 0;
  u32 m_uiHashSize;
  Item** m_ppHashTable;
};
