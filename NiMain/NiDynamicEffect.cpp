/*
 * Keeps the two-way links between effects and the nodes they affect, and numbers each effect as it
 * is made. Attaching and detaching change the effect's own list first and then tell the node.
 * Destruction clears the effect out of all live effect states before it unlinks the nodes.
 */
#include "NiMain/NiDynamicEffect.h"

#include <cstdio>

#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiDynamicEffect, NiAVObject);

s32 NiDynamicEffect::ms_iNextEffectIndex = 1;

namespace {
constexpr u32 kVersionNoAffectedNodeLinks = 0x04010000;  // 4.1.0.0: affected nodes no longer stored
}  // namespace

NiDynamicEffect::NiDynamicEffect() : m_iIndex(ms_iNextEffectIndex++) {}

NiDynamicEffect::~NiDynamicEffect() {
  // Geometry may keep a state naming this effect until the next effect
  // pass; the renderer must not find it there once it is gone.
  NiDynamicEffectState::ForgetEffect(this);
  DetachAllAffectedNodes();
}

void NiDynamicEffect::AttachAffectedNode(NiNode* pkNode) {
  // Besides refusing duplicates, this test ends the exchange should the node call back, because
  // the list is changed before the node is told.
  if (pkNode == nullptr || m_kAffectedNodeList.Contains(pkNode)) return;
  m_kAffectedNodeList.AddHead(pkNode);
  pkNode->AttachEffect(this);
}

void NiDynamicEffect::DetachAffectedNode(NiNode* pkNode) {
  if (pkNode == nullptr || !m_kAffectedNodeList.Contains(pkNode)) return;
  m_kAffectedNodeList.Remove(pkNode);
  pkNode->DetachEffect(this);
}

void NiDynamicEffect::DetachAllAffectedNodes() {
  // Starts from the head each time, since removal invalidates the list node just read.
  while (!m_kAffectedNodeList.IsEmpty()) {
    NiNode* pkNode = m_kAffectedNodeList.GetHead()->GetItem();
    m_kAffectedNodeList.Remove(pkNode);
    pkNode->DetachEffect(this);
  }
}

void NiDynamicEffect::ReadFromStream(NiStream& kStream) {
  NiAVObject::ReadFromStream(kStream);
  if (kStream.GetVersion() >= kVersionNoAffectedNodeLinks) return;
  s32 iCount = 0;
  NiBinaryLoad(kStream, iCount);
  // Each link takes 4 bytes, so a count of 3 needs 12. The check comes before the loop, so a
  // damaged count cannot drive it, and the 64-bit product cannot overflow.
  if (iCount <= 0 || !kStream.CheckAvailable(u64(iCount) * 4)) return;
  for (s32 i = 0; i < iCount; ++i) {
    u32 uiDropped = 0;
    NiBinaryLoad(kStream, uiDropped);
  }
}

bool NiDynamicEffect::Equals(const NiObject* pkObject) const {
  if (!NiAVObject::Equals(pkObject)) return false;
  const NiDynamicEffect* pkOther = static_cast<const NiDynamicEffect*>(pkObject);
  return m_kAffectedNodeList.Count() == pkOther->m_kAffectedNodeList.Count();
}

void NiDynamicEffect::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiAVObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiDynamicEffect::ms_kRTTI.GetName()));
  int i = 0;
  for (const NiTSimpleList<NiNode*>::Node* pkNode = m_kAffectedNodeList.GetHead(); pkNode != nullptr;
       pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() == nullptr) continue;
    char acLabel[32];
    // The number rises only for printed nodes, so skipped entries leave no gaps.
    std::snprintf(acLabel, sizeof(acLabel), "node[%d]", i++);
    pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void*>(pkNode->GetItem())));
  }
}

void NiDynamicEffect::CopyMembersTo(NiDynamicEffect* pkClone) {
  NiAVObject::CopyMembersTo(pkClone);
  pkClone->m_uiRevision = m_uiRevision;
}
