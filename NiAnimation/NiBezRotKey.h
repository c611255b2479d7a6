// Rotation keys interpolated by spherical quadrangle interpolation through a
// control quaternion per key, worked out once after loading or inserting
// from the key and its neighbours.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiBezRotKey : public NiRotContentKey {
 public:
  // Derived: the key's squad control point.
  NiQuaternion m_kIntQuat;

  NiBezRotKey() { m_uiStride = sizeof(NiBezRotKey); }

  // Stream form: time, w, x, y, z (the file holds no tangents).
  static constexpr u32 kStreamSize = 20;
  NiDeclareKeyArrayFunctions(NiBezRotKey);

  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // Sign alignment, then each key's control point from its neighbours (the
  // end keys stand in for their missing neighbour); nothing for fewer than
  // two keys.
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
};

static_assert(sizeof(NiBezRotKey) == 40);
