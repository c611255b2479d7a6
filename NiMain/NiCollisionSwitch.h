// A node whose propagate flag (flag bit 10, set in a new switch) switches
// collision and ray picking off for its whole subtree. The flag travels in
// the streamed flags word, so the node streams as a plain node.
#pragma once

#include "NiMain/NiNode.h"

class NiCollisionSwitch : public NiNode {
  NiDeclareRTTI

      public : static constexpr u16 PROPAGATE_MASK = 0x0400;

  NiCollisionSwitch();
  ~NiCollisionSwitch() override = default;

  static NiObject* Create() { return MAVO_NEW NiCollisionSwitch; }
  NiObject* NewClone() override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The node's operations while propagating; else the subtree never
  // collides (0 at once).
  int FindCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override;
  int TestCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override;
  // Missed when the pick skips app-culled objects and this one is; else
  // the node's pick while propagating.
  bool PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) override;

  bool GetPropagate() const { return (GetFlags() & PROPAGATE_MASK) != 0; }
  void SetPropagate(bool bPropagate) { SetBit(bPropagate, PROPAGATE_MASK); }
};
