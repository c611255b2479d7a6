// A rotation kept as three angle tracks (float keys of their own types, in
// radians) about the X, Y and Z axes and the order in which the three axis
// turns combine. An Euler rotation array normally holds one such key; only
// its first key is evaluated, prepared, range-edited or has its tracks
// freed (by its owner, with ClearTracks, before the array goes).
//
// The key holds pointers, so its stride is its size on this host; it is
// never streamed as a record.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiEulerRotKey : public NiRotContentKey {
 public:
  enum Axis : u32 { X = 0, Y = 1, Z = 2 };
  // The axes in the sequence their turns are applied.
  enum AxisOrder : u32 { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5, XYX = 6, YZY = 7, ZXZ = 8 };
  static constexpr u32 kAxisOrders = 9;

  u32 m_auiNumKeys[3] = {0, 0, 0};
  KeyType m_aeKeyType[3] = {KEY_BASE, KEY_BASE, KEY_BASE};
  AxisOrder m_eOrder = XYZ;
  NiAnimationKey* m_apkKeys[3] = {nullptr, nullptr, nullptr};
  // The tracks' cached lookup indices.
  u32 m_auiLastIdx[3] = {0, 0, 0};

  NiEulerRotKey() { m_uiStride = sizeof(NiEulerRotKey); }

  // Frees the three tracks and empties them.
  static void ClearTracks(NiAnimationKey* pkKey);
  // Takes over a track (array, count, float key type); the current one is
  // not freed.
  void SetTrack(Axis eAxis, NiAnimationKey* pkKeys, u32 uiNumKeys, KeyType eType);

  // Stream form: u32 axis order, then per track the count and, when above
  // 0, the float key type and the float keys. Loading refuses an order
  // above 8 and a track type without float keys.
  static void DeleteArray(NiAnimationKey* pkKeys);
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  // The order and new copies of the tracks; cached indices start at 0.
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  static NiAnimationKey* CreateArray(u32 uiCount);
  // Every non-empty track of the first key takes a key at the time; an
  // empty array first gets one key with empty tracks. True when a track
  // took a key.
  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  // The rotation of the array's first key at the (unnormalised) time: each
  // axis turn applied in the key's order, r = q(axis) x r.
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  // Same order, and track by track the same count, type and keys.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // Prepares the first key's non-empty tracks.
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
  static bool RegisterFunctions();
};
