// One key track of a key data object: the key count, the owned key array
// and the key type side by side. A track is either empty (all three zero)
// or holds an array with a count above 0. The track knows its content only
// through the caller, which passes it to every operation.
#pragma once

#include "NiMain/NiAnimationKey.h"
#include "NiMain/NiObject.h"

class NiStream;

class NiKeyTrack {
 public:
  u32 m_uiNumKeys = 0;
  NiAnimationKey* m_pkKeys = nullptr;
  NiAnimationKey::KeyType m_eType = NiAnimationKey::KEY_BASE;

  // Frees the array with its type's DeleteArray and empties the track.
  void Free(NiAnimationKey::KeyContent eContent);
  // Takes the array, count and type when both the array and the count are
  // non-zero, else empties the track; the current array is not freed.
  void Set(NiAnimationKey* pkKeys, u32 uiCount, NiAnimationKey::KeyType eType);

  // Reads a track record (count; when above 0, the type and the keys) and
  // prepares the keys. An empty track answers null with count 0. A type
  // with no loader for the content, keys the stream cannot hold or a bad key
  // time mark the stream as failed and answer null; a stream that has
  // failed already is not read.
  static NiAnimationKey* Read(NiStream& kStream, NiAnimationKey::KeyContent eContent, u32& uiCount,
                              NiAnimationKey::KeyType& eType);
  // The keys of a track whose count and type were read already (count above
  // 0); the same checks and results as Read.
  static NiAnimationKey* ReadArray(NiStream& kStream, NiAnimationKey::KeyContent eContent, u32 uiNumKeys, u32 uiType,
                                   u32& uiCount, NiAnimationKey::KeyType& eType);
  void Write(NiStream& kStream, NiAnimationKey::KeyContent eContent) const;
  // Same count, same type and, key by key, the type's equality.
  bool Equals(const NiKeyTrack& kOther, NiAnimationKey::KeyContent eContent) const;
};

// The part of the single-track key data objects (float, position and colour
// data) that only their content tells apart.
template <NiAnimationKey::KeyContent eContent>
class NiKeyTrackData : public NiObject {
 public:
  ~NiKeyTrackData() override { m_kKeys.Free(eContent); }

  // The track as the controllers read it.
  u32 GetNumKeys() const { return m_kKeys.m_uiNumKeys; }
  NiAnimationKey* GetAnim(u32& uiNumKeys, NiAnimationKey::KeyType& eType) const {
    uiNumKeys = m_kKeys.m_uiNumKeys;
    eType = m_kKeys.m_eType;
    return m_kKeys.m_pkKeys;
  }
  // Frees the current keys, then takes the given ones when both the array
  // and the count are non-zero, else empties the track.
  void ReplaceKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
    m_kKeys.Free(eContent);
    m_kKeys.Set(pkKeys, uiNumKeys, eType);
  }

  // Clones share the data: a clone is the object itself.
  NiObject* NewClone() override { return this; }
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  // The header names the object's own class.
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  NiKeyTrack m_kKeys;
};

extern template class NiKeyTrackData<NiAnimationKey::CONTENT_FLOAT>;
extern template class NiKeyTrackData<NiAnimationKey::CONTENT_POSITION>;
extern template class NiKeyTrackData<NiAnimationKey::CONTENT_COLOR>;
