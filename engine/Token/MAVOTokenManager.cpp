/*
 * Holds the words known to scripts and the values of tokens that refer to them. A token points at
 * an info for its kind and keeps its own number or text; the registry keeps the infos in a list,
 * with a hash index over the list for lookups by name. Find builds the index when it is needed,
 * IndexAdd keeps it up to date, and destroying an info drops it. The index compares the addresses
 * of string records, so it depends on equal names sharing one record.
 */
#include "engine/Token/MAVOTokenManager.h"

#include <cmath>
#include <cstdint>

#include "engine/Token/MAVOTokenCache.h"

// Converting a float outside the integer range is undefined in C++, so those cases are settled
// first: NaN gives 0 and large values stop at the limits. Otherwise the fraction is dropped, so
// -2.7 gives -2.
s32 MAVOTruncateToInt(f32 value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return 0x7FFFFFFF;
  if (value <= -2147483648.0f) return static_cast<s32>(0x80000000u);
  return static_cast<s32>(value);
}

// ---- Tokens ----------------------------------------------------------------

CMAVOToken::CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, u32 line, f32 value)
    : m_info(info), m_value(MAVOFloatBits(value)), m_line(line) {
  // Appending on construction keeps the cache's list in source order.
  CMAVOTokenList::AddLast(cache, this);
}

CMAVOToken::CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, s32 value, u32 line)
    : m_info(info), m_value(static_cast<u32>(value)), m_line(line) {
  CMAVOTokenList::AddLast(cache, this);
}

CMAVOToken::CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, const CMAVOString& text, u32 line)
    : m_info(info), m_line(line), m_text(text) {
  CMAVOTokenList::AddLast(cache, this);
}

// Answers for literals only. A constant's value lies in its info, so a constant token gives 0
// here.
f32 CMAVOToken::GetFloat() const {
  switch (GetKind()) {
    case MAVO_TOKEN_FLOAT:
      return MAVOBitsFloat(m_value);
    case MAVO_TOKEN_INT:
      return static_cast<f32>(static_cast<s32>(m_value));
    default:
      return 0.0f;
  }
}

s32 CMAVOToken::GetInt() const {
  switch (GetKind()) {
    case MAVO_TOKEN_FLOAT:
      return MAVOTruncateToInt(MAVOBitsFloat(m_value));
    case MAVO_TOKEN_INT:
      return static_cast<s32>(m_value);
    default:
      return 0;
  }
}

CMAVOString CMAVOToken::GetString() const {
  const u32 kind = GetKind();
  return kind == MAVO_TOKEN_STRING || kind == MAVO_TOKEN_BUG ? m_text : CMAVOString();
}

// The 0 for other kinds lets a caller compare with a character without testing the kind first.
s32 CMAVOToken::GetChar() const { return GetKind() == MAVO_TOKEN_CHAR ? static_cast<s32>(m_value) : 0; }

// ---- Registry --------------------------------------------------------------

CMAVOTokenManager* CMAVOTokenManager::Get() {
  // Lives for the rest of the process: its names are strings of the
  // engine's string heaps, which must not be touched once those are gone.
  static CMAVOTokenManager* const registry = MAVO_NEW CMAVOTokenManager;
  return registry;
}

CMAVOTokenManager::CMAVOTokenManager() {
  // The literal infos, in the order the kinds were laid down; only those of
  // kinds 1 to 4 are ever pointed at.
  static const u32 kKinds[] = {MAVO_TOKEN_FLOAT,          MAVO_TOKEN_INT,         MAVO_TOKEN_STRING,
                               MAVO_TOKEN_CHAR,           MAVO_TOKEN_BUG,         MAVO_TOKEN_RESERVED,
                               MAVO_TOKEN_FLOAT_CONSTANT, MAVO_TOKEN_INT_CONSTANT};
  for (u32 kind : kKinds) {
    CMAVOTokenInfo* info = MAVO_NEW CMAVOTokenInfo(CMAVOString(), 0, kind, 0);
    if (info == nullptr) continue;
    CMAVOTokenInfoList::AddLast(this, info);
    if (kind <= MAVO_TOKEN_CHAR) m_literal[kind] = info;
  }
}

// Both loops end because the destructors take their objects off these lists. Caches still
// registered are deleted too.
CMAVOTokenManager::~CMAVOTokenManager() {
  DropIndex();
  while (CMAVOTokenInfo* info = m_infos.first) delete info;
  while (CMAVOTokenCache* cache = m_caches.first) delete cache;
}

CMAVOTokenInfo::~CMAVOTokenInfo() {
  // A slot may point at this info. Emptying just that slot would cut probe runs passing through
  // it, so the whole index goes and the next Find rebuilds it. The list pointer is read before
  // Remove unlinks the info.
  if (m_link.list != nullptr) m_link.list->DropIndex();
  CMAVOTokenInfoList::Remove(this);
}

namespace {
// The record's address, mixed so that every bit of it reaches the low bits
// that pick the slot (records lie at regular strides in their chunks).
u32 SlotOf(const void* record, u32 size) {
  u64 h = reinterpret_cast<std::uintptr_t>(record);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  // The mask works only for a power of two, so sizes start at 64 and double.
  return static_cast<u32>(h) & (size - 1);
}
}  // namespace

void CMAVOTokenManager::DropIndex() {
  MAVODeleteArray(m_index);
  m_index = nullptr;
  m_indexSize = 0;
  m_indexCount = 0;
}

bool CMAVOTokenManager::BuildIndex(u32 size) {
  IndexSlot* table = MAVO_NEW_ARRAY(IndexSlot, size);
  // The old index is still in place when the allocation fails.
  if (table == nullptr) return false;
  DropIndex();
  m_index = table;
  m_indexSize = size;
  // From the back, so that of two infos of one name the first in the list
  // ends up indexed, as the list walk would find it.
  for (CMAVOTokenInfo* info = m_infos.last; info != nullptr; info = CMAVOTokenInfoList::Prev(this, info)) {
    // A null name marks a free slot, so an info without a string record cannot be indexed.
    if (const CMAVOStringDataPtr* name = info->GetName().GetData()) IndexPlace(name, info);
  }
  return true;
}

bool CMAVOTokenManager::GrowIndex(u32 size) {
  // The slots already hold one info per name, the first of its name in the
  // list; moving them keeps that without a walk over the infos.
  IndexSlot* table = MAVO_NEW_ARRAY(IndexSlot, size);
  if (table == nullptr) return false;
  IndexSlot* old = m_index;
  const u32 oldSize = m_indexSize;
  m_index = table;
  m_indexSize = size;
  // IndexPlace counts each moved entry again.
  m_indexCount = 0;
  for (u32 i = 0; i < oldSize; ++i) {
    if (old[i].name != nullptr) IndexPlace(old[i].name, old[i].info);
  }
  MAVODeleteArray(old);
  return true;
}

void CMAVOTokenManager::IndexPlace(const CMAVOStringDataPtr* name, CMAVOTokenInfo* info) {
  // Tries the next slot until one fits, wrapping from the last to the first. It ends because the
  // table is never full.
  for (u32 i = SlotOf(name, m_indexSize);; i = (i + 1) & (m_indexSize - 1)) {
    if (m_index[i].name == nullptr) {
      m_index[i] = IndexSlot{name, info};
      ++m_indexCount;
      return;
    }
    // A second info of the same name replaces the first, which is what BuildIndex's backward walk
    // relies on.
    if (m_index[i].name == name) {
      m_index[i].info = info;
      return;
    }
  }
}

void CMAVOTokenManager::IndexAdd(CMAVOTokenInfo* info) {
  const CMAVOStringDataPtr* name = info->GetName().GetData();
  // Without an index there is nothing to update: the next Find builds one from the list, this info
  // included.
  if (m_index == nullptr || name == nullptr) return;
  // At most half the slots are used: 64 slots take 32 names, and the 33rd doubles the table.
  if ((m_indexCount + 1) * 2 > m_indexSize && !GrowIndex(m_indexSize * 2)) {
    DropIndex();
    return;
  }
  IndexPlace(name, info);
}

CMAVOTokenInfo* CMAVOTokenManager::Find(const CMAVOString& name) {
  const CMAVOStringDataPtr* record = name.GetData();
  if (record == nullptr) return nullptr;
  if (m_index == nullptr) {
    // Starts at most half full: 100 infos need 202 slots, so 256 are taken.
    u32 size = 64;
    while (size < m_infos.count * 2 + 2) size *= 2;
    if (!BuildIndex(size)) {
      // Without memory for an index the list is searched, slower but with the same answer.
      for (CMAVOTokenInfo* info = m_infos.first; info != nullptr; info = Next(info)) {
        if (info->GetName() == name) return info;
      }
      return nullptr;
    }
  }
  for (u32 i = SlotOf(record, m_indexSize);; i = (i + 1) & (m_indexSize - 1)) {
    const IndexSlot& slot = m_index[i];
    // A free slot ends the probe run, so the name is not registered.
    if (slot.name == nullptr) return nullptr;
    if (slot.name == record) return slot.info;
  }
}

s32 CMAVOTokenManager::Register(const CMAVOString& name, u32 kind, s32 id) {
  // Registering a name again returns its first id and ignores the new one; a name of another kind
  // gives 0.
  if (CMAVOTokenInfo* info = Find(name)) return info->GetKind() == kind ? info->GetId() : 0;
  // An id given by the caller leaves the counter alone.
  if (id == -1) id = static_cast<s32>(++m_counter);
  CMAVOTokenInfo* info = MAVO_NEW CMAVOTokenInfo(name, id, kind, 0);
  if (info == nullptr) return 0;
  CMAVOTokenInfoList::AddFirst(this, info);
  IndexAdd(info);
  return id;
}

s32 CMAVOTokenManager::SetConstant(const CMAVOString& name, u32 kind, u32 value) {
  if (CMAVOTokenInfo* info = Find(name)) {
    // Changed in place, so tokens that already point at this info see the new value.
    info->SetValue(value);
    return info->GetId();
  }
  const s32 id = static_cast<s32>(++m_counter);
  CMAVOTokenInfo* info = MAVO_NEW CMAVOTokenInfo(name, id, kind, value);
  if (info == nullptr) return 0;
  CMAVOTokenInfoList::AddLast(this, info);
  IndexAdd(info);
  return id;
}

s32 CMAVOTokenManager::SetIntConstant(const CMAVOString& name, s32 value) {
  return SetConstant(name, MAVO_TOKEN_INT_CONSTANT, static_cast<u32>(value));
}

s32 CMAVOTokenManager::SetFloatConstant(const CMAVOString& name, f32 value) {
  return SetConstant(name, MAVO_TOKEN_FLOAT_CONSTANT, MAVOFloatBits(value));
}

// Returns raw bits: a float constant of 1.0 gives 0x3F800000. An unknown name and a value of 0
// look the same.
u32 CMAVOTokenManager::GetValue(const CMAVOString& name) {
  CMAVOTokenInfo* info = Find(name);
  return info != nullptr ? info->GetValue() : 0;
}
