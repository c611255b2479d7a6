#include "NiMain/NiDynamicEffect.h"

#include "NiMain/NiNode.h"

NiImplementRTTI(NiDynamicEffect, NiAVObject);

s32 NiDynamicEffect::ms_iNextEffectIndex = 1;

NiDynamicEffect::NiDynamicEffect() : m_iIndex(ms_iNextEffectIndex++) {}

NiDynamicEffect::~NiDynamicEffect() { DetachAllAffectedNodes(); }

void NiDynamicEffect::AttachAffectedNode(NiNode* pkNode) {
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
  while (!m_kAffectedNodeList.IsEmpty()) {
    NiNode* pkNode = m_kAffectedNodeList.GetHead()->GetItem();
    m_kAffectedNodeList.Remove(pkNode);
    pkNode->DetachEffect(this);
  }
}
