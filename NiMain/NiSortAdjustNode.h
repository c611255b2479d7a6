// A node that changes which accumulator receives the geometry of its
// subtree while it is displayed: the one the renderer holds (inherit), none
// (the subtree is drawn at once), or its own, which draws the subtree when
// it is done. The renderer's accumulator is put back afterwards.
#pragma once

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiNode.h"

class NiSortAdjustNode : public NiNode {
  NiDeclareRTTI

      public : enum SortingMode : u32 {
        SORTING_INHERIT = 0,
        SORTING_OFF = 1,
        SORTING_SUBSORT = 2
      };

  NiSortAdjustNode() = default;
  ~NiSortAdjustNode() override = default;

  static NiObject* Create() { return MAVO_NEW NiSortAdjustNode; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void Display(NiCamera* pkCamera) override;

  u32 GetSortingMode() const { return m_eSortingMode; }
  void SetSortingMode(u32 eMode) { m_eSortingMode = eMode; }
  NiAccumulator* GetAccumulator() const { return m_spAccumulator; }
  void SetAccumulator(NiAccumulator* pkAccumulator) { m_spAccumulator = pkAccumulator; }

 private:
  u32 m_eSortingMode = SORTING_INHERIT;
  NiRefPtr<NiAccumulator> m_spAccumulator;
};
