// A switch node that picks its child from the time: the children are shown
// in slot order, each for period / n, cycling with the period; with bounce
// (flag 0x800) it runs up through the children in the first half of the
// period and back down in the second. The choice is made at display time
// from the last update's time. The first child added becomes active.
#pragma once

#include "NiMain/NiSwitchNode.h"

class NiFltAnimationNode : public NiSwitchNode {
  NiDeclareRTTI

      public : static constexpr u16 BOUNCE_MASK = 0x0800;

  NiFltAnimationNode() { SetBounce(false); }
  ~NiFltAnimationNode() override = default;

  static NiObject* Create() { return MAVO_NEW NiFltAnimationNode; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Selects the child for the last update's time, then displays it.
  void Display(NiCamera* pkCamera) override;
  void AddChild(NiAVObject* pkChild, bool bFillGap = false) override;
  NiRefPtr<NiAVObject> SetChildAt(u32 uiIndex, NiAVObject* pkChild) override;

  // The index for the time (single precision); unchanged without children
  // or with a period not above 0.
  void SelectChild(f32 fTime);

  f32 GetPeriod() const { return m_fPeriod; }
  void SetPeriod(f32 fPeriod) { m_fPeriod = fPeriod; }
  bool GetBounce() const { return (GetFlags() & BOUNCE_MASK) != 0; }
  void SetBounce(bool bBounce) { SetBit(bBounce, BOUNCE_MASK); }

 protected:
  void CopyMembersTo(NiFltAnimationNode* pkClone);

 private:
  f32 m_fPeriod = 1.0f;
};
