// A depth-first, pre-order walk over a scene graph: a node comes before its
// children, children in array order, empty child slots skipped. The first
// Next returns the root; after the last object Next answers null once and
// the walk then starts again at the root. Climbing follows each object's
// parent link, so a child's parent must be the node that holds it.
#pragma once

#include "NiMain/NiTArray.h"
#include "platform/os/types.h"

class NiAVObject;
class NiNode;

class CMAVONodeIterator {
 public:
  explicit CMAVONodeIterator(NiAVObject* pkRoot);
  virtual ~CMAVONodeIterator();

  CMAVONodeIterator(const CMAVONodeIterator&) = delete;
  CMAVONodeIterator& operator=(const CMAVONodeIterator&) = delete;

  // The next object of the walk, or null at its end.
  NiAVObject* Next();

  u32 GetDepth() const { return m_uiDepth; }
  u32 GetStackCapacity() const { return m_uiStackCapacity; }

 private:
  static constexpr u32 kStackGrowth = 32;
  // The first non-null child of pkNode from the index on level uiLevel,
  // which moves past the child examined last; null when none is left.
  NiAVObject* NextChild(NiNode* pkNode, u32 uiLevel);
  bool SetEntry(u32 uiLevel, u32 uiValue);

  NiAVObject* m_pkRoot;
  NiAVObject* m_pkCurrent = nullptr;
  NiNode* m_pkParent = nullptr;
  u32 m_uiDepth = 0;
  u32* m_puiStack = nullptr;
  u32 m_uiStackCapacity = 0;
};
