// A node that splits space by a plane and culls its two children in the
// order that puts the camera's side first: slot 0 holds the child on the
// positive side of the plane (normal . x > constant), slot 1 the child on
// the negative side. The world plane follows every world-transform update.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiPlane.h"

class NiBSPNode : public NiNode {
  NiDeclareRTTI

      public : NiBSPNode() = default;
  ~NiBSPNode() override = default;

  static NiObject* Create() { return MAVO_NEW NiBSPNode; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The node's motion of the subtree; the model plane moves with it.
  void ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) override;
  void UpdateWorldTransform() override;
  void Display(NiCamera* pkCamera) override;

  const NiPlane& GetModelPlane() const { return m_kModelPlane; }
  void SetModelPlane(const NiPlane& kPlane) { m_kModelPlane = kPlane; }
  const NiPlane& GetWorldPlane() const { return m_kWorldPlane; }

 private:
  NiPlane m_kModelPlane;
  NiPlane m_kWorldPlane;
};
