// Rotation keys interpolated by spherical quadrangle interpolation through
// control quaternions that follow from each key's tension, continuity and
// bias, worked out once after loading or inserting.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiTCBRotKey : public NiRotContentKey {
 public:
  float m_fTension = 0.0f;
  float m_fContinuity = 0.0f;
  float m_fBias = 0.0f;
  // Derived: the control point on the segment that starts at this key (a)
  // and on the one that ends at it (b).
  NiQuaternion m_kA;
  NiQuaternion m_kB;

  NiTCBRotKey() { m_uiStride = sizeof(NiTCBRotKey); }

  // Stream form: time, w, x, y, z, tension, continuity, bias.
  static constexpr u32 kStreamSize = 32;
  NiDeclareKeyArrayFunctions(NiTCBRotKey);

  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  // Every field, the derived ones included.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // Sign alignment, then both control points of every key; nothing for
  // fewer than two keys.
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
};

static_assert(sizeof(NiTCBRotKey) == 68);
