// The base of the controllers that animate one number of their target from
// a single track of float keys held in shared float data.
#pragma once

#include "NiAnimation/NiFloatData.h"
#include "NiMain/NiTimeController.h"

class NiFloatController : public NiTimeController {
  NiDeclareRTTI

      public : NiFloatController() = default;
  ~NiFloatController() override;

  // The float data's keys; null, 0 and type 0 without data.
  NiAnimationKey* GetKeys(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const;
  NiFloatData* GetFloatData() const { return m_spFloatData; }
  void SetFloatData(NiFloatData* pkData) { m_spFloatData = pkData; }

  // Record: the controller part, then the float data's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part and equal data (none on both sides counts as equal).
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 protected:
  // The controller part; the clone shares the float data, its cached
  // index starts at 0.
  void CopyMembersTo(NiFloatController* pkClone);
  // The controller's gate, then its float value at the new scaled time.
  // False when nothing is to change: the gate holds, the target is not of
  // the animated kind, or there are no keys.
  bool ValueAtNewTime(f32 fTime, float& fValue);
  // The controller lines without the float controller's own header.
  void AppendControllerStrings(NiTArray<char*>* pkStrings) { NiTimeController::AppendViewerStrings(pkStrings); }

 private:
  u32 m_uiLastIdx = 0;
  NiRefPtr<NiFloatData> m_spFloatData;
};
