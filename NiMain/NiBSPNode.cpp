/*
 * Orders the drawing of two children by the side of a plane on which the camera lies. The model
 * plane is the stored state; UpdateWorldTransform derives the world plane from it, and Display
 * reads only the world plane. A changed model plane therefore affects the order only after the
 * next world-transform update.
 */
#include "NiMain/NiBSPNode.h"

#include "NiMain/NiCamera.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiBSPNode, NiNode);

NiObject* NiBSPNode::NewClone() {
  NiBSPNode* pkClone = MAVO_NEW NiBSPNode;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  // The world plane is not copied; the clone derives its own in UpdateWorldTransform.
  pkClone->m_kModelPlane = m_kModelPlane;
  return pkClone;
}

void NiBSPNode::ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) {
  NiNode::ApplyTransform(kRotate, kTranslate, bInParentSpace);
  NiMatrix3 kM;
  NiPoint3 kT;
  GetChildMotion(kRotate, kTranslate, bInParentSpace, kM, kT);
  NiMatrix3 kInverse;
  kM.Invert(kInverse);
  // Multiplying by the inverse from the vector's side keeps the normal perpendicular to the moved
  // plane. The normal is not rescaled to unit length: doubling the size turns (0,0,1) into
  // (0,0,0.5), and the constant still fits.
  m_kModelPlane.m_kNormal = kInverse.VectorTimes(m_kModelPlane.m_kNormal);
  // Uses the new normal, so it must follow the line above.
  m_kModelPlane.m_fConstant = m_kModelPlane.m_fConstant + m_kModelPlane.m_kNormal.Dot(kT);
}

void NiBSPNode::UpdateWorldTransform() {
  NiNode::UpdateWorldTransform();
  m_kWorldPlane.m_kNormal = GetWorldRotate().TimesVector(m_kModelPlane.m_kNormal);
  // With scale 2, model constant 3 and a translation of 10 along a unit normal, the constant is 10
  // + 2 * 3 = 16.
  m_kWorldPlane.m_fConstant =
      m_kWorldPlane.m_kNormal.Dot(GetWorldTranslate()) + GetWorldScale() * m_kModelPlane.m_fConstant;
}

void NiBSPNode::Display(NiCamera* pkCamera) {
  f32 fSide = m_kWorldPlane.Distance(pkCamera->GetWorldTranslate());
  // On the plane: the camera's viewing direction decides.
  if (fSide == 0.0f) fSide = m_kWorldPlane.m_kNormal.Dot(pkCamera->GetWorldDirection());
  // An empty slot does not stop the other child from being culled.
  const u32 uiFirst = fSide < 0.0f ? 1 : 0;
  if (NiAVObject* pkChild = GetAt(uiFirst)) pkChild->Cull(pkCamera);
  if (NiAVObject* pkChild = GetAt(1 - uiFirst)) pkChild->Cull(pkCamera);
}

void NiBSPNode::ReadFromStream(NiStream& kStream) {
  NiNode::ReadFromStream(kStream);
  m_kModelPlane.ReadFromStream(kStream);
}

void NiBSPNode::WriteToStream(NiStream& kStream) {
  NiNode::WriteToStream(kStream);
  m_kModelPlane.WriteToStream(kStream);
}

bool NiBSPNode::Equals(const NiObject* pkObject) const {
  if (!NiNode::Equals(pkObject)) return false;
  // The cast relies on the base comparison having refused other types.
  const NiPlane& kOther = static_cast<const NiBSPNode*>(pkObject)->m_kModelPlane;
  return m_kModelPlane.m_kNormal == kOther.m_kNormal && m_kModelPlane.m_fConstant == kOther.m_fConstant;
}

void NiBSPNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiBSPNode::ms_kRTTI.GetName()));
  pkStrings->Add(m_kModelPlane.GetViewerString("m_kModelPlane"));
  pkStrings->Add(m_kWorldPlane.GetViewerString("m_kWorldPlane"));
}
