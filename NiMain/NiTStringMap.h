// A hash map keyed by zero-terminated texts, compared case-sensitively. With
// copyKeys the map keeps its own copy of every key and frees it when the
// item is refilled or the map goes; otherwise it keeps the caller's pointer.
#pragma once

#include <cstring>

#include "NiMain/NiTMap.h"

// The texts' hash: h = h * 33 + c over the characters read as signed bytes.
inline u32 NiTStringMapHash(const char* key) {
  u32 h = 0;
  for (const char* p = key; *p != '\0'; ++p) h = h * 33u + u32(s32(static_cast<s8>(*p)));
  return h;
}

template <class TVAL>
class NiTStringMap : public NiTMap<const char*, TVAL> {
 public:
  using Base = NiTMap<const char*, TVAL>;
  using Item = typename Base::Item;

  explicit NiTStringMap(u32 bucketCount = Base::kDefaultBuckets, bool copyKeys = true)
      : Base(bucketCount), m_bCopy(copyKeys) {}
  ~NiTStringMap() override { this->RemoveAllItems(); }

  bool CopiesKeys() const { return m_bCopy; }

  // A key whose copy could not be made is null: it hashes to 0 and equals
  // nothing.
  u32 HashIndex(const char* const& key) const override {
    return key != nullptr ? NiTStringMapHash(key) % this->GetBucketCount() : 0;
  }
  bool KeysEqual(const char* const& a, const char* const& b) const override {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
  }
  void StoreItem(Item* item, const char* const& key, const TVAL& value) override {
    if (m_bCopy) {
      const std::size_t n = std::strlen(key) + 1;
      char* copy = static_cast<char*>(MAVOAlloc(n, __LINE__, "NiMain/NiTStringMap"));
      if (copy != nullptr) std::memcpy(copy, key, n);
      item->m_key = copy;
    } else {
      item->m_key = key;
    }
    item->m_val = value;
  }
  void ClearItem(Item* item) override {
    if (m_bCopy) {
      MAVOFree(const_cast<char*>(item->m_key));
      item->m_key = nullptr;
    }
  }

 private:
  u32 m_bCopy;
};
