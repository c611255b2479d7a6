// Extra data holding one text string.
#pragma once

#include "NiMain/NiExtraData.h"

class NiStringExtraData : public NiExtraData {
  NiDeclareRTTI

      public : NiStringExtraData() = default;
  ~NiStringExtraData() override;

  static NiObject* Create();

  const char* GetValue() const { return m_pString; }
  // Keeps a copy of the text (or null); uiSize is the size the record keeps.
  void SetValue(const char* pcString, u32 uiSize);

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Equal sizes and equal strings (both null, or the same bytes); neither
  // class names nor next links count.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  char* m_pString = nullptr;
};
