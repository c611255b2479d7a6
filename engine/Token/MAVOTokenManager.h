// The token registry: every word a KEC script can hold, by name.
//
// Keywords (kind 10) share one global id across every class's keyword
// table; class names (kind 9) carry their class id; named constants (kinds 6
// and 7) carry their value. Lookup compares interned names, so an empty name
// never matches; an index by name record beside the list keeps it from
// walking the list, so reading many new words stays linear. Keywords and
// class names are placed at the front of the list, constants at the back.
// Nothing is ever unregistered.
#pragma once

#include "engine/Token/MAVOToken.h"

struct CMAVOTokenCacheListKind {
  using Owner = CMAVOTokenManager;
  using Element = CMAVOTokenCache;
  static MAVOListRecord<CMAVOTokenCache>& Record(CMAVOTokenManager* owner);
  static MAVOListLink<CMAVOTokenManager, CMAVOTokenCache>& Link(CMAVOTokenCache* element);
};
using CMAVOTokenCacheList = MAVOList<CMAVOTokenCacheListKind>;

class CMAVOTokenManager {
 public:
  MAVO_ALLOC_OPERATORS

  // The one registry, made on first use with its eight literal infos.
  static CMAVOTokenManager* Get();

  // A registry holding only the literal infos (the program uses Get).
  CMAVOTokenManager();
  // Deletes every info, then every token cache still registered.
  virtual ~CMAVOTokenManager();

  CMAVOTokenManager(const CMAVOTokenManager&) = delete;
  CMAVOTokenManager& operator=(const CMAVOTokenManager&) = delete;

  // A name already registered with the same kind answers its id; with
  // another kind 0. A new name gets the given id, or with -1 the next
  // automatic id, and is placed first.
  s32 Register(const CMAVOString& name, u32 kind, s32 id);
  // Sets the value of a registered name of any kind (answering its id), or
  // registers a new integer (float) constant with the next automatic id,
  // placed last.
  s32 SetIntConstant(const CMAVOString& name, s32 value);
  s32 SetFloatConstant(const CMAVOString& name, f32 value);
  // The value of the named word (integer, or float bits); 0 when unknown.
  u32 GetValue(const CMAVOString& name);
  // The first info of that name, null when none.
  CMAVOTokenInfo* Find(const CMAVOString& name);

  // The nameless info that literal tokens of kinds 1 to 4 point at.
  CMAVOTokenInfo* GetLiteralInfo(u32 kind) const {
    return kind >= MAVO_TOKEN_FLOAT && kind <= MAVO_TOKEN_CHAR ? m_literal[kind] : nullptr;
  }

  CMAVOTokenInfo* First() { return m_infos.first; }
  CMAVOTokenInfo* Next(CMAVOTokenInfo* info) { return CMAVOTokenInfoList::Next(this, info); }
  u32 Count() const { return m_infos.count; }
  u32 GetCounter() const { return m_counter; }
  u32 CacheCount() const { return m_caches.count; }

 private:
  friend struct CMAVOTokenInfoKind;
  friend struct CMAVOTokenCacheListKind;
  friend class CMAVOTokenInfo;
  s32 SetConstant(const CMAVOString& name, u32 kind, u32 value);
  // A slot of the index: the name record beside its info, so that probes
  // compare slots without reaching into the infos.
  struct IndexSlot {
    const CMAVOStringDataPtr* name;
    CMAVOTokenInfo* info;
  };
  // Adds a named info to the index, growing it when half full; without
  // memory for that the index is dropped and look-ups walk the list.
  void IndexAdd(CMAVOTokenInfo* info);
  // Places an info under its name record in the index, which has room.
  void IndexPlace(const CMAVOStringDataPtr* name, CMAVOTokenInfo* info);
  // Drops the index (an info left the list); it is made again from the
  // list by the next look-up.
  void DropIndex();
  bool BuildIndex(u32 size);
  // Moves the index into a table of size slots; false (the index kept as
  // it is) without memory for it.
  bool GrowIndex(u32 size);

  MAVOListRecord<CMAVOTokenInfo> m_infos;
  MAVOListRecord<CMAVOTokenCache> m_caches;
  u32 m_counter = 0;
  CMAVOTokenInfo* m_literal[MAVO_TOKEN_CHAR + 1] = {};
  // Open addressing over the name records: a power-of-two table at most
  // half full; null when not made yet or dropped.
  IndexSlot* m_index = nullptr;
  u32 m_indexSize = 0;
  u32 m_indexCount = 0;
};

inline MAVOListRecord<CMAVOTokenInfo>& CMAVOTokenInfoKind::Record(CMAVOTokenManager* owner) { return owner->m_infos; }
