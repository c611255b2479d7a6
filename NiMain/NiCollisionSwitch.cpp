/*
 * Puts a gate in front of a node's collision and picking operations: with the propagate flag down
 * they answer 0 or false at once, otherwise NiNode's version does the work. Comparing and viewer
 * strings build on the node's own versions and add the flag.
 */
#include "NiMain/NiCollisionSwitch.h"

#include "NiMain/NiRayPick.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiCollisionSwitch, NiNode);

NiCollisionSwitch::NiCollisionSwitch() { SetPropagate(true); }

NiObject* NiCollisionSwitch::NewClone() {
  // The flags word, and with it the source's propagate flag, comes over
  // with the node's members.
  NiCollisionSwitch* pkClone = MAVO_NEW NiCollisionSwitch;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

bool NiCollisionSwitch::Equals(const NiObject* pkObject) const {
  if (!NiNode::Equals(pkObject)) return false;
  // The cast relies on NiNode::Equals having turned away objects of another class.
  return GetPropagate() == static_cast<const NiCollisionSwitch*>(pkObject)->GetPropagate();
}

void NiCollisionSwitch::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiCollisionSwitch::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bPropagate", GetPropagate()));
}

int NiCollisionSwitch::FindCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) {
  // An answer of 0 also lets a parent's walk go on to its next child.
  return GetPropagate() ? NiNode::FindCollisions(fTime, pkFirst, pkSecond) : 0;
}

int NiCollisionSwitch::TestCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) {
  return GetPropagate() ? NiNode::TestCollisions(fTime, pkFirst, pkSecond) : 0;
}

bool NiCollisionSwitch::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) {
  if (kPick.m_bSkipAppCulled && GetAppCulled()) return false;
  return GetPropagate() && NiNode::PickRay(kOrigin, kDirection, kPick);
}
