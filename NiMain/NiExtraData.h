// A small record attached to a named object, in a chain of its kind. Only
// an object of exactly this class carries a payload of free bytes; the
// subclasses keep the size from their record and own their own data.
#pragma once

#include "NiMain/NiObject.h"

class NiExtraData : public NiObject {
  NiDeclareRTTI

      public : NiExtraData();
  ~NiExtraData() override;

  static NiObject* Create();
  // Objects from first along the next links (0 for null).
  static u32 CountChain(const NiExtraData* pkFirst);

  u32 GetSize() const { return m_uiSize; }
  const u8* GetPayload() const { return m_pucPayload; }
  // Copies uiSize bytes (none for 0 or a null source).
  void SetPayload(const void* pvData, u32 uiSize);
  NiExtraData* GetNext() const { return m_spNext; }
  void SetNext(NiExtraData* pkNext) { m_spNext = pkNext; }

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 protected:
  void CopyMembersTo(NiExtraData* pkClone);
  // Whether the members after this one equal the members after pkOther, one
  // for one, walked in a loop.
  bool RestOfChainEquals(const NiExtraData* pkOther) const;
  void SetSize(u32 uiSize) { m_uiSize = uiSize; }

 private:
  bool CarriesPayload() const { return IsExactKindOf(this, ms_kRTTI); }

  u32 m_uiSize = 0;
  u8* m_pucPayload = nullptr;
  NiRefPtr<NiExtraData> m_spNext;
};
