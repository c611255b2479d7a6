// The four float key tracks that animate texture coordinates (U offset,
// V offset, U tiling, V tiling) and the values last applied from them,
// shared by the UV controllers that animate from them and by their clones.
#pragma once

#include "NiAnimation/NiKeyTrack.h"
#include "NiMain/NiObject.h"

class NiUVData : public NiObject {
  NiDeclareRTTI

      public : enum Track : u32 {
        U_OFFSET = 0,
        V_OFFSET = 1,
        U_TILING = 2,
        V_TILING = 3,
        TRACK_COUNT = 4
      };

  NiUVData() = default;
  ~NiUVData() override;

  static NiObject* Create();

  NiAnimationKey* GetAnim(Track eTrack, u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
    uiNumKeys = m_akTracks[eTrack].m_uiNumKeys;
    eType = m_akTracks[eTrack].m_eType;
    return m_akTracks[eTrack].m_pkKeys;
  }
  // Free the track first, then take the keys when both the array and the
  // count are non-zero, else empty it.
  void ReplaceTrack(Track eTrack, NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  // As above without freeing the current array.
  void SetTrack(Track eTrack, NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);

  // The values last applied (0, 0, 1, 1 at first); neither streamed nor
  // compared.
  float GetLastValue(Track eTrack) const { return m_afLastValues[eTrack]; }
  void SetLastValue(Track eTrack, float fValue) { m_afLastValues[eTrack] = fValue; }

  // Clones share the data: a clone is the object itself.
  NiObject* NewClone() override { return this; }
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  NiKeyTrack m_akTracks[TRACK_COUNT];
  float m_afLastValues[TRACK_COUNT] = {0.0f, 0.0f, 1.0f, 1.0f};
};
