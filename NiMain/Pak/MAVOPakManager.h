// The mounted packs and the look-up of a name across all of them.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "platform/os/types.h"

class CMAVOPakFile;
class CMAVOPakEntry;
class CMAVOPakManager;

// The manager's list of packs, in mounting order.
struct CMAVOPakListKind {
  using Owner = CMAVOPakManager;
  using Element = CMAVOPakFile;
  static MAVOListRecord<CMAVOPakFile>& Record(CMAVOPakManager* owner);
  static MAVOListLink<CMAVOPakManager, CMAVOPakFile>& Link(CMAVOPakFile* element);
};
using CMAVOPakList = MAVOList<CMAVOPakListKind>;
using CMAVOPakListIterator = MAVOListIterator<CMAVOPakListKind>;

class CMAVOPakManager {
 public:
  MAVO_ALLOC_OPERATORS

  // Longest name a look-up takes, terminator included; a longer name is
  // never found.
  static constexpr u32 kMaxName = 260;

  static CMAVOPakManager* Instance();
  virtual ~CMAVOPakManager();

  // The entry for name: upper-cased, '\' turned into '/'. Entries already in
  // memory win over those still on the disc, newer packs over older ones,
  // and the ".LZR" form over the plain one; a ".LZR" entry returned is
  // flagged for expansion. Names containing ".PAK" skip to the search over
  // every pack. Nested packs whose container has been loaded are mounted on
  // the way.
  CMAVOPakEntry* FindEntry(const char* name);
  // Every entry is loaded at open, so no load is ever pending.
  void FinishPendingLoad() {}

  u32 GetPackCount() { return CMAVOPakList::Count(this); }
  CMAVOPakFile* GetFirstPack() { return CMAVOPakList::First(this); }

  // Upper-cases src and turns '\' into '/' into dst (dstSize bytes); false
  // when it does not fit.
  static bool NormaliseName(const char* src, char* dst, u32 dstSize);

 private:
  friend struct CMAVOPakListKind;
  CMAVOPakManager() = default;

  MAVOListRecord<CMAVOPakFile> packs;
};
