/*
 * Turns the last update's time into a child index just before the switch node displays. Display
 * calls SelectChild, which folds the time into one period, scales it by the child count and stores
 * the result in the index that NiSwitchNode works with. The period is streamed after the base
 * record.
 */
#include "NiMain/NiFltAnimationNode.h"

#include <cmath>

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiFltAnimationNode, NiSwitchNode);

NiObject* NiFltAnimationNode::NewClone() {
  NiFltAnimationNode* pkClone = MAVO_NEW NiFltAnimationNode;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiFltAnimationNode::CopyMembersTo(NiFltAnimationNode* pkClone) {
  NiSwitchNode::CopyMembersTo(pkClone);
  pkClone->m_fPeriod = m_fPeriod;
}

void NiFltAnimationNode::AddChild(NiAVObject* pkChild, bool bFillGap) {
  NiSwitchNode::AddChild(pkChild, bFillGap);
  // A count of one after the call means a lone child, so the index is put on slot 0.
  if (GetChildCount() == 1) m_iIndex = 0;
}

NiRefPtr<NiAVObject> NiFltAnimationNode::SetChildAt(u32 uiIndex, NiAVObject* pkChild) {
  NiRefPtr<NiAVObject> spOld = NiSwitchNode::SetChildAt(uiIndex, pkChild);
  if (GetChildCount() == 1) m_iIndex = 0;
  return spOld;
}

void NiFltAnimationNode::SelectChild(f32 fTime) {
  const u32 uiCount = GetChildCount();
  // Written as a negated test so that a NaN period is turned away too.
  if (uiCount == 0 || !(m_fPeriod > 0.0f)) return;
  f32 fT = std::fmod(fTime, m_fPeriod);
  if (std::isnan(fT)) return;  // an infinite or undefined time selects nothing new
  // fmod keeps the sign of the time: with period 1, a time of -0.25 gives -0.25 and becomes 0.75.
  if (fT < 0.0f) fT = fT + m_fPeriod;
  s32 iIndex;
  if (GetBounce()) {
    // The second half is mirrored onto the first. With 4 children and period 1, time 0.75 folds to
    // 0.25 and gives 8 * 0.25 = index 2.
    if (fT > m_fPeriod * 0.5f) fT = m_fPeriod - fT;
    iIndex = s32((f32(uiCount + uiCount) * fT) / m_fPeriod);
  } else {
    iIndex = s32(fT * f32(uiCount) / m_fPeriod);
  }
  // The exact turning point gives n, one past the last child: 8 * 0.5 = 4 becomes 3.
  if (iIndex >= s32(uiCount)) iIndex = s32(uiCount) - 1;
  m_iIndex = iIndex;
}

void NiFltAnimationNode::Display(NiCamera* pkCamera) {
  SelectChild(m_fLastUpdateTime);
  NiSwitchNode::Display(pkCamera);
}

void NiFltAnimationNode::ReadFromStream(NiStream& kStream) {
  NiSwitchNode::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fPeriod);
}

void NiFltAnimationNode::WriteToStream(NiStream& kStream) {
  NiSwitchNode::WriteToStream(kStream);
  NiBinarySave(kStream, m_fPeriod);
}

bool NiFltAnimationNode::Equals(const NiObject* pkObject) const {
  if (!NiSwitchNode::Equals(pkObject)) return false;
  const NiFltAnimationNode* pkOther = static_cast<const NiFltAnimationNode*>(pkObject);
  return m_fPeriod == pkOther->m_fPeriod && GetBounce() == pkOther->GetBounce();
}

void NiFltAnimationNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiSwitchNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiFltAnimationNode::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_fPeriod", m_fPeriod));
  pkStrings->Add(NiGetViewerString("m_bBounce", GetBounce()));
}
