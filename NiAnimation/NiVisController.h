// Shows and hides a scene object by visibility keys: at every update with a
// new key time the object is shown when the key in force is 1 and hidden
// otherwise.
#pragma once

#include "NiAnimation/NiVisData.h"
#include "NiMain/NiTimeController.h"

class NiVisController : public NiTimeController {
  NiDeclareRTTI

      public : explicit NiVisController(NiVisData* pkData = nullptr)
      : m_spVisData(pkData) {}
  ~NiVisController() override;

  static NiObject* Create();

  NiVisData* GetVisData() const { return m_spVisData; }
  void SetVisData(NiVisData* pkData) { m_spVisData = pkData; }

  // A new controller sharing the data, its cached index at 0.
  NiObject* NewClone() override;
  // Record: the controller part, then the data's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part and equal data (none on both sides counts as equal).
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void Update(f32 fTime) override;
  // The target is a scene object.
  bool TargetIsValid() const override;

 private:
  NiRefPtr<NiVisData> m_spVisData;
  u32 m_uiLastIdx = 0;
};
