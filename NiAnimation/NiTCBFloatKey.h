// Float keys on Hermite segments whose tangents follow from each key's
// tension, continuity and bias; the tangents are worked out once after
// loading or inserting.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiTCBFloatKey : public NiFloatContentKey {
 public:
  float m_fTension = 0.0f;
  float m_fContinuity = 0.0f;
  float m_fBias = 0.0f;
  // Derived by PrepareDerived, never streamed.
  float m_fInTan = 0.0f;
  float m_fOutTan = 0.0f;

  NiTCBFloatKey() { m_uiStride = sizeof(NiTCBFloatKey); }

  // Stream form: time, value, tension, continuity, bias.
  static constexpr u32 kStreamSize = 20;
  NiDeclareKeyArrayFunctions(NiTCBFloatKey);

  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
};

static_assert(sizeof(NiTCBFloatKey) == 32);
