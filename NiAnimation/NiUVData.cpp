/*
 * Loads, saves, compares and frees four float key tracks, handing the work on each track to
 * NiKeyTrack. Loading fills the tracks in the order of the Track values and saving walks the same
 * array, so that order is part of the stream format. ReadFromStream goes through ReplaceTrack, so
 * loading into an object that already has keys frees the old arrays.
 */
#include "NiAnimation/NiUVData.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiUVData, NiObject);

namespace {
// Reading, writing, comparing and freeing all pass this one content, so arrays given to
// ReplaceTrack or SetTrack must hold float keys too.
constexpr NiAnimationKey::KeyContent kContent = NiAnimationKey::CONTENT_FLOAT;
}

NiUVData::~NiUVData() {
  for (NiKeyTrack& kTrack : m_akTracks) kTrack.Free(kContent);
}

NiObject* NiUVData::Create() { return MAVO_NEW NiUVData; }

// pkKeys must not be the track's current array, which is freed before the new pointer is stored.
void NiUVData::ReplaceTrack(Track eTrack, NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_akTracks[eTrack].Free(kContent);
  m_akTracks[eTrack].Set(pkKeys, uiNumKeys, eType);
}

// The track forgets its old array here, so a caller that still needs or must free it has to fetch
// it with GetAnim first.
void NiUVData::SetTrack(Track eTrack, NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_akTracks[eTrack].Set(pkKeys, uiNumKeys, eType);
}

void NiUVData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  for (u32 i = 0; i < TRACK_COUNT; ++i) {
    u32 uiNumKeys = 0;
    NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
    NiAnimationKey* pkKeys = NiKeyTrack::Read(kStream, kContent, uiNumKeys, eType);
    ReplaceTrack(Track(i), pkKeys, uiNumKeys, eType);
  }
}

void NiUVData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  for (const NiKeyTrack& kTrack : m_akTracks) kTrack.Write(kStream, kContent);
}

bool NiUVData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  // The cast is unchecked and relies on the base comparison having refused an object of another
  // type.
  const auto* pkOther = static_cast<const NiUVData*>(pkObject);
  for (u32 i = 0; i < TRACK_COUNT; ++i) {
    if (!m_akTracks[i].Equals(pkOther->m_akTracks[i], kContent)) return false;
  }
  return true;
}

void NiUVData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiUVData"));
  pkStrings->Add(NiGetViewerString("m_uiNumUOffsetKeys", m_akTracks[U_OFFSET].m_uiNumKeys));
  pkStrings->Add(NiGetViewerString("m_uiNumUTilingKeys", m_akTracks[U_TILING].m_uiNumKeys));
  pkStrings->Add(NiGetViewerString("m_uiNumVOffsetKeys", m_akTracks[V_OFFSET].m_uiNumKeys));
  pkStrings->Add(NiGetViewerString("m_uiNumVTilingKeys", m_akTracks[V_TILING].m_uiNumKeys));
}
