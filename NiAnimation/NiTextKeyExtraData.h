// Text keys: named moments on an animation's time line, carried as extra
// data of a scene object.
#pragma once

#include "NiMain/NiExtraData.h"

// A time and an owned copy of a text (null for none). The owner frees the
// text (SetText(nullptr)).
class NiTextKey {
 public:
  f32 m_fTime = 0.0f;
  char* m_pcText = nullptr;

  // Frees the current text and keeps a copy of the new one (null for none).
  void SetText(const char* pcText);
  const char* GetText() const { return m_pcText; }

  // Stream form: the time, then the text as a u32 length and its characters
  // (length 0 for none).
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;
};

class NiTextKeyExtraData : public NiExtraData {
  NiDeclareRTTI

      public : NiTextKeyExtraData() = default;
  ~NiTextKeyExtraData() override;

  static NiObject* Create();

  u32 GetNumKeys() const { return m_uiNumKeys; }
  NiTextKey* GetKeys() const { return m_pkKeys; }
  // Takes the keys (an engine array, MAVO_NEW_ARRAY) and their texts; the
  // current keys are freed. A null array or a count of 0 leaves none.
  void ReplaceKeys(NiTextKey* pkKeys, u32 uiNumKeys);

  // A new object with the extra-data members, the keys and copies of their
  // texts.
  NiObject* NewClone() override;
  // Record: the extra-data part (no payload), the key count and the keys.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Same class, no extra-data size or payload on either side, equal next
  // extra data, and key by key equal times and texts.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 protected:
  void CopyMembersTo(NiTextKeyExtraData* pkClone);

 private:
  void FreeKeys();

  u32 m_uiNumKeys = 0;
  NiTextKey* m_pkKeys = nullptr;
};
