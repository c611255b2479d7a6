// The key tracks of a transform: rotation (linear, Bezier, TCB or Euler
// keys), position and scale (float keys), shared by the keyframe
// controllers that animate from them and by their clones.
#pragma once

#include "NiAnimation/NiKeyTrack.h"
#include "NiMain/NiObject.h"

class NiKeyframeData : public NiObject {
  NiDeclareRTTI

      public : NiKeyframeData() = default;
  ~NiKeyframeData() override;

  static NiObject* Create();

  NiAnimationKey* GetRotAnim(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
    return GetAnim(m_kRotKeys, uiNumKeys, eType);
  }
  NiAnimationKey* GetPosAnim(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
    return GetAnim(m_kPosKeys, uiNumKeys, eType);
  }
  NiAnimationKey* GetScaleAnim(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
    return GetAnim(m_kScaleKeys, uiNumKeys, eType);
  }

  // Free the current track, then take the given keys when both the array
  // and the count are non-zero, else empty the track.
  void ReplaceRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  void ReplacePositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  void ReplaceScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  // As above without freeing the current array (its keys were moved or
  // freed by the caller).
  void SetRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  void SetPositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);
  void SetScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);

  // Frees a rotation key array: an Euler array's angle tracks first, then
  // the array.
  static void DeleteRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType);

  // Clones share the data: a clone is the object itself.
  NiObject* NewClone() override { return this; }
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  static NiAnimationKey* GetAnim(const NiKeyTrack& kTrack, u32& uiNumKeys, NiAnimationKey::KeyType& eType) {
    uiNumKeys = kTrack.m_uiNumKeys;
    eType = kTrack.m_eType;
    return kTrack.m_pkKeys;
  }

  NiKeyTrack m_kRotKeys;
  NiKeyTrack m_kPosKeys;
  NiKeyTrack m_kScaleKeys;
};
