#include "NiMain/NiLODNode.h"

#include <cstdio>

#include "NiMain/NiCamera.h"
#include "NiMain/NiCollisionMember.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiLODNode, NiSwitchNode);

NiLODNode::NiLODNode() {
  m_iIndex = 0;
  SetRangeCount(1);
}

NiLODNode::~NiLODNode() { MAVODeleteArray(m_pkRanges); }

NiObject* NiLODNode::NewClone() {
  NiLODNode* pkClone = MAVO_NEW NiLODNode;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiLODNode::CopyMembersTo(NiLODNode* pkClone) {
  NiSwitchNode::CopyMembersTo(pkClone);
  pkClone->m_kCenter = m_kCenter;
  pkClone->SetRangeCount(m_uiRangeCount);
  for (u32 i = 0; i < pkClone->m_uiRangeCount; ++i) pkClone->m_pkRanges[i] = m_pkRanges[i];
}

void NiLODNode::SetRangeCount(u32 uiCount) {
  Range* pkRanges = MAVO_NEW_ARRAY(Range, uiCount);
  if (uiCount != 0 && pkRanges == nullptr) return;
  for (u32 i = 0; i < uiCount && i < m_uiRangeCount; ++i) pkRanges[i] = m_pkRanges[i];
  MAVODeleteArray(m_pkRanges);
  m_pkRanges = pkRanges;
  m_uiRangeCount = uiCount;
}

void NiLODNode::SetRange(u32 uiIndex, f32 fNear, f32 fFar) {
  if (uiIndex >= m_uiRangeCount) SetRangeCount(uiIndex + 1);
  if (uiIndex >= m_uiRangeCount) return;
  m_pkRanges[uiIndex].m_fNear = fNear;
  m_pkRanges[uiIndex].m_fFar = fFar;
}

void NiLODNode::UpdateWorldTransform() {
  NiSwitchNode::UpdateWorldTransform();
  const f32 fScale = GetWorldScale();
  m_kWorldCenter = GetWorldTranslate() + GetWorldRotate().TimesVector(m_kCenter * fScale);
  // Only the child slots that have a range entry.
  const u32 uiCount = GetArrayCount() < m_uiRangeCount ? GetArrayCount() : m_uiRangeCount;
  for (u32 i = 0; i < uiCount; ++i) {
    const f32 fNear = fScale * m_pkRanges[i].m_fNear;
    const f32 fFar = fScale * m_pkRanges[i].m_fFar;
    m_pkRanges[i].m_fWorldNearSqr = fNear * fNear;
    m_pkRanges[i].m_fWorldFarSqr = fFar * fFar;
  }
}

void NiLODNode::SelectChild(NiCamera* pkCamera) {
  const f32 fAdjust = pkCamera->GetLODAdjust();
  const NiPoint3 kDiff = m_kWorldCenter - pkCamera->GetWorldTranslate();
  const f32 fDistanceSqr = fAdjust * fAdjust * kDiff.SqrLength();
  for (u32 i = GetArrayCount(); i-- > 0;) {
    if (i >= m_uiRangeCount) continue;  // a slot without a range entry
    if (m_pkRanges[i].m_fWorldNearSqr <= fDistanceSqr && fDistanceSqr < m_pkRanges[i].m_fWorldFarSqr) {
      m_iIndex = s32(i);
      return;
    }
  }
  m_iIndex = -1;
}

void NiLODNode::Display(NiCamera* pkCamera) {
  SelectChild(pkCamera);
  NiSwitchNode::Display(pkCamera);
}

int NiLODNode::CollideChildren(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther, bool bTest) {
  if (pkOther == nullptr || pkOther->m_pkObject == nullptr) return 0;
  auto counts = [&](NiAVObject* pkChild) {
    NiCollisionMember kChild = ChildRecord(*pkRecord, pkChild);
    if (bTest) return pkOther->m_pkObject->TestCollisions(fTime, pkOther, &kChild) == 1;
    return pkOther->m_pkObject->FindCollisions(fTime, pkOther, &kChild) != 0;
  };
  if (GetUpdateOnlyActive()) {
    NiAVObject* pkChild = GetActiveChild();
    return pkChild != nullptr && counts(pkChild) ? 1 : 0;
  }
  for (u32 i = 0; i < GetArrayCount(); ++i) {
    NiAVObject* pkChild = GetAt(i);
    if (pkChild != nullptr && counts(pkChild)) return 1;
  }
  return 0;
}

int NiLODNode::FindCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) {
  return CollideChildren(fTime, pkRecord, pkOther, false);
}

int NiLODNode::TestCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) {
  return CollideChildren(fTime, pkRecord, pkOther, true);
}

void NiLODNode::ReadFromStream(NiStream& kStream) {
  NiSwitchNode::ReadFromStream(kStream);
  m_kCenter.ReadFromStream(kStream);
  u32 uiCount = 0;
  NiBinaryLoad(kStream, uiCount);
  // Two floats per entry must be left to read before the array is made.
  if (!kStream.CheckAvailable(u64(uiCount) * 8)) return;
  SetRangeCount(uiCount);
  if (m_uiRangeCount != uiCount) {
    kStream.MarkCutShort();
    return;
  }
  for (u32 i = 0; i < uiCount; ++i) {
    NiBinaryLoad(kStream, m_pkRanges[i].m_fNear);
    NiBinaryLoad(kStream, m_pkRanges[i].m_fFar);
  }
}

void NiLODNode::WriteToStream(NiStream& kStream) {
  NiSwitchNode::WriteToStream(kStream);
  m_kCenter.WriteToStream(kStream);
  NiBinarySave(kStream, m_uiRangeCount);
  for (u32 i = 0; i < m_uiRangeCount; ++i) {
    NiBinarySave(kStream, m_pkRanges[i].m_fNear);
    NiBinarySave(kStream, m_pkRanges[i].m_fFar);
  }
}

bool NiLODNode::Equals(const NiObject* pkObject) const {
  if (!NiSwitchNode::Equals(pkObject)) return false;
  const NiLODNode* pkOther = static_cast<const NiLODNode*>(pkObject);
  if (!(m_kCenter == pkOther->m_kCenter) || m_uiRangeCount != pkOther->m_uiRangeCount) return false;
  for (u32 i = 0; i < m_uiRangeCount; ++i) {
    if (m_pkRanges[i].m_fNear != pkOther->m_pkRanges[i].m_fNear ||
        m_pkRanges[i].m_fFar != pkOther->m_pkRanges[i].m_fFar) {
      return false;
    }
  }
  return true;
}

void NiLODNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiSwitchNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiLODNode::ms_kRTTI.GetName()));
  pkStrings->Add(m_kCenter.GetViewerString("m_kCenter"));
  for (u32 i = 0; i < m_uiRangeCount; ++i) {
    const Range& kRange = m_pkRanges[i];
    pkStrings->Add(NiFormatViewerString(96, "N=%g,WN^2=%g,F=%g,WF^2=%g", double(kRange.m_fNear),
                                        double(kRange.m_fWorldNearSqr), double(kRange.m_fFar),
                                        double(kRange.m_fWorldFarSqr)));
  }
}
