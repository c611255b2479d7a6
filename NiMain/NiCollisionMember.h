// The record that names one member of a collision question: the object that
// was put into a collision group (whose callback hears the contacts), the
// object under test (the member itself, or one of its descendants while a
// query walks down), and the two words that steer the member's box tree.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiAVObject;

struct NiCollisionMember {
  MAVO_ALLOC_OPERATORS

  // 1 while the object under test runs its own collision operation on
  // behalf of a query of this same record.
  u32 m_bInSelfTest = 0;
  // 2: the bound test of the pair is still to be made; 0 or 1: its result,
  // handed down to a nested query.
  u32 m_uiBoundResult = 2;
  NiAVObject* m_pkMember = nullptr;
  NiAVObject* m_pkObject = nullptr;
  // How deep one side of a box-tree test descends (-1: to the leaves).
  s32 ObbDepthLimit = -1;
  // The triangle count below which a box tree stops splitting.
  u32 ObbSplitThreshold = 1;
};
