// The base of the scene objects that act on the geometry below the nodes
// they are attached to (lights, texture effects). An effect keeps the nodes
// it affects and each node keeps its effects; the two lists always name each
// other. An effect never counts in its parent's world bound.
//
// Every effect takes a number from a class-wide counter when it is made
// (clones too) and keeps a revision that each change of what a renderer
// draws with increments; renderers key and reload their per-effect data by
// the two.
#pragma once

#include "NiMain/NiAVObject.h"

class NiDynamicEffect : public NiAVObject {
  NiDeclareRTTI

      public :
      // Effect type ids: 0 to 3 lights, above 3 texture effects.
      enum EffectType : u32 {
        AMBIENT_LIGHT = 0,
        DIR_LIGHT = 1,
        POINT_LIGHT = 2,
        SPOT_LIGHT = 3,
        TEXTURE_EFFECT = 4
      };

  NiDynamicEffect();
  // Takes itself out of every effect state that still names it, then
  // detaches every affected node.
  ~NiDynamicEffect() override;

  // Scene-object record; streams older than 4.1.0.0 follow it with the
  // affected nodes' links, which are read and dropped (nodes attach their
  // effects themselves). Nothing of this class is written.
  void ReadFromStream(NiStream& kStream) override;
  // The scene-object test and the same number of affected nodes.
  bool Equals(const NiObject* pkObject) const override;
  // One "node[i]" pointer line per affected node.
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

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

  // An effect that is off stays in every list and state; the renderer
  // skips it.
  bool GetSwitch() const { return m_uiOn != 0; }
  void SetSwitch(bool bOn) { m_uiOn = bOn ? 1 : 0; }
  s32 GetIndex() const { return m_iIndex; }
  u32 GetRevisionID() const { return m_uiRevision; }
  void IncRevisionID() { ++m_uiRevision; }

  // The index the next effect takes (1 at program start).
  static s32 ms_iNextEffectIndex;

 protected:
  // The member copy of every derived class's NewClone: the scene-object
  // members and the revision. The clone keeps its own index, starts on and
  // affects no node until its nodes are cloned.
  void CopyMembersTo(NiDynamicEffect* pkClone);

 private:
  u32 m_uiOn = 1;
  s32 m_iIndex;
  u32 m_uiRevision = 1;
  NiTSimpleList<NiNode*> m_kAffectedNodeList;
};
