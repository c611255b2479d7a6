// Visibility keys (a time and a visible flag each), shared by the
// visibility controllers that animate from them and by their clones.
#pragma once

#include "NiMain/NiAnimationKey.h"
#include "NiMain/NiObject.h"

class NiVisData : public NiObject {
  NiDeclareRTTI

      public : using VisKey = NiAnimationKey::BoolKey;

  NiVisData() = default;
  ~NiVisData() override;

  static NiObject* Create();

  u32 GetNumKeys() const { return m_uiNumKeys; }
  VisKey* GetKeys() const { return m_pkKeys; }
  // Frees the current keys (an engine array, MAVODeleteArray), then takes
  // the given ones when both the array and the count are non-zero.
  void ReplaceKeys(VisKey* pkKeys, u32 uiNumKeys);

  // Clones share the data: a clone is the object itself.
  NiObject* NewClone() override { return this; }
  // A key is a time and one byte; any non-zero byte loads as visible and
  // visible keys save as 1.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  u32 m_uiNumKeys = 0;
  VisKey* m_pkKeys = nullptr;
};
