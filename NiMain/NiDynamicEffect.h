// The base of the scene objects that act on the geometry below the nodes
// they are attached to (lights, texture effects). An effect keeps the nodes
// it affects and each node keeps its effects; the two lists always name each
// other. An effect never counts in its parent's world bound.
#pragma once

#include "NiMain/NiAVObject.h"

class NiDynamicEffect : public NiAVObject {
  NiDeclareRTTI

 public:
  // Effect type ids: 0 to 3 lights, above 3 texture effects.
  enum EffectType : u32 { AMBIENT_LIGHT = 0, DIR_LIGHT = 1, POINT_LIGHT = 2, SPOT_LIGHT = 3, TEXTURE_EFFECT = 4 };

  NiDynamicEffect();
  // Detaches every affected node.
  ~NiDynamicEffect() override;

  bool HasValidWorldBound() const override { return false; }
  virtual u32 GetEffectType() const = 0;

  // Records the node (newest first) and has the node record this effect;
  // nothing when the node is already recorded.
  void AttachAffectedNode(NiNode* pkNode);
  // Forgets the node and has the node forget this effect; nothing when the
  // node is not recorded.
  void DetachAffectedNode(NiNode* pkNode);
  void DetachAllAffectedNodes();
  const NiTSimpleList<NiNode*>& GetAffectedNodeList() const { return m_kAffectedNodeList; }

  bool GetSwitch() const { return m_uiOn != 0; }
  void SetSwitch(bool bOn) { m_uiOn = bOn ? 1 : 0; }
  s32 GetIndex() const { return m_iIndex; }
  u32 GetRevisionID() const { return m_uiRevision; }
  void IncRevisionID() { ++m_uiRevision; }

  // The index the next effect takes (1 at program start).
  static s32 ms_iNextEffectIndex;

 private:
  u32 m_uiOn = 1;
  s32 m_iIndex;
  u32 m_uiRevision = 1;
  NiTSimpleList<NiNode*> m_kAffectedNodeList;
};
