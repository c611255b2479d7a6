// The part the light and material colour controllers share: position keys
// read as colours (x, y, z as r, g, b), their record and their update up to
// the point where the colour is written. Each controller keeps its choice
// of colour in its own bits of the flag word (from bit 4 up); they load,
// save, clone and compare with the flags.
#pragma once

#include "NiAnimation/NiPosData.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiTimeController.h"

class NiColorKeyController : public NiTimeController {
 public:
  ~NiColorKeyController() override;

  NiPosData* GetPosData() const { return m_spPosData; }
  void SetPosData(NiPosData* pkData) { m_spPosData = pkData; }

  // Record: the controller part (carrying the selector bits), then the
  // data's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part, the same selector bits and equal data (none on
  // both sides counts as equal).
  bool Equals(const NiObject* pkObject) const override;

 protected:
  static constexpr u16 kSelectorShift = 4;

  NiColorKeyController(NiPosData* pkData, u16 usSelectorMask) : m_spPosData(pkData), m_usSelectorMask(usSelectorMask) {
    SetFlags(u16(GetFlags() & ~usSelectorMask));
  }
  u16 GetSelector() const { return u16((GetFlags() & m_usSelectorMask) >> kSelectorShift); }
  // The controller part; the clone shares the data, its cached index 0.
  void CopyMembersTo(NiColorKeyController* pkClone);
  // The gate, then the key colour at the new key time with each component
  // clamped to [0, 1]. False when nothing is to change: the gate holds, the
  // target is not of the animated kind, or there are no keys.
  bool ColorAtNewTime(f32 fTime, NiColor& kColor);

 private:
  u32 m_uiLastIdx = 0;
  NiRefPtr<NiPosData> m_spPosData;
  u16 m_usSelectorMask;
};
