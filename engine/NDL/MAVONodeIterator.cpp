/*
 * Walks a scene graph without recursion, using an array with one next-slot index per level. Next
 * tries to descend from the current object, then climbs parent links until a node has a child
 * left. An object's depth is the index level for its own children, and one less is the level for
 * its siblings.
 */
#include "engine/NDL/MAVONodeIterator.h"

#include <cstring>

#include "NiMain/NiNode.h"
#include "engine/Mem/MAVONew.h"

CMAVONodeIterator::CMAVONodeIterator(NiAVObject* pkRoot) : m_pkRoot(pkRoot) {
  m_puiStack = MAVO_NEW_ARRAY(u32, kStackGrowth);
  if (m_puiStack != nullptr) m_uiStackCapacity = kStackGrowth;
}

CMAVONodeIterator::~CMAVONodeIterator() { MAVODeleteArray(m_puiStack); }

bool CMAVONodeIterator::SetEntry(u32 uiLevel, u32 uiValue) {
  if (uiLevel >= m_uiStackCapacity) {
    // Level 32 in a 32-entry array makes it 64; one growth is enough because Next descends a
    // single level at a time.
    const u32 uiCapacity = m_uiStackCapacity + kStackGrowth;
    u32* puiStack = MAVO_NEW_ARRAY(u32, uiCapacity);
    if (puiStack == nullptr) return false;
    if (m_puiStack != nullptr) std::memcpy(puiStack, m_puiStack, m_uiStackCapacity * sizeof(u32));
    MAVODeleteArray(m_puiStack);
    m_puiStack = puiStack;
    m_uiStackCapacity = uiCapacity;
  }
  m_puiStack[uiLevel] = uiValue;
  return true;
}

NiAVObject* CMAVONodeIterator::NextChild(NiNode* pkNode, u32 uiLevel) {
  const u32 uiCount = pkNode->GetArrayCount();
  for (u32 i = m_puiStack[uiLevel]; i < uiCount; ++i) {
    NiAVObject* pkChild = pkNode->GetAt(i);
    if (pkChild == nullptr) continue;
    // Resuming past the returned child gives its next sibling later: with slots A, null, B,
    // returning A stores 1 and B stores 3.
    m_puiStack[uiLevel] = i + 1;
    return pkChild;
  }
  m_puiStack[uiLevel] = uiCount;
  return nullptr;
}

NiAVObject* CMAVONodeIterator::Next() {
  if (m_pkCurrent == nullptr) {
    m_pkCurrent = m_pkRoot;
    m_pkParent = nullptr;
    m_uiDepth = 0;
    return m_pkRoot;
  }

  // Down into the current object's first child.
  if (NiNode* pkNode = NiKindCast<NiNode>(m_pkCurrent)) {
    // The index must restart at 0, since a node visited earlier on this level left its own count
    // there.
    if (!SetEntry(m_uiDepth, 0)) return nullptr;
    if (NiAVObject* pkChild = NextChild(pkNode, m_uiDepth)) {
      m_pkParent = pkNode;
      m_pkCurrent = pkChild;
      ++m_uiDepth;
      return pkChild;
    }
  }

  // Up until a node has a further child.
  if (m_pkParent == nullptr) return nullptr;  // a root that is not a node, or one without children
  for (;;) {
    --m_uiDepth;
    if (NiAVObject* pkChild = NextChild(m_pkParent, m_uiDepth)) {
      m_pkCurrent = pkChild;
      ++m_uiDepth;
      return pkChild;
    }
    if (m_pkParent == m_pkRoot) {
      // The walk is over; the next call starts it again.
      m_pkCurrent = nullptr;
      m_pkParent = nullptr;
      m_uiDepth = 0;
      return nullptr;
    }
    m_pkCurrent = m_pkParent;
    m_pkParent = m_pkParent->GetParent();
    if (m_pkParent == nullptr) {
      m_pkCurrent = nullptr;
      m_uiDepth = 0;
      return nullptr;
    }
  }
}
