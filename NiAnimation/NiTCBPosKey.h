// Position keys on cubic segments whose tangents follow from each key's
// tension, continuity and bias; tangents and coefficients are worked out
// once after loading or inserting.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiTCBPosKey : public NiPosContentKey {
 public:
  float m_fTension = 0.0f;
  float m_fContinuity = 0.0f;
  float m_fBias = 0.0f;
  // Derived: the tangents, and the coefficients of the segment that starts
  // at this key.
  NiPoint3 m_kInTan;
  NiPoint3 m_kOutTan;
  NiPoint3 m_kA;
  NiPoint3 m_kB;

  NiTCBPosKey() { m_uiStride = sizeof(NiTCBPosKey); }

  // Stream form: time, point, tension, continuity, bias.
  static constexpr u32 kStreamSize = 28;
  NiDeclareKeyArrayFunctions(NiTCBPosKey);

  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  // Every field, the derived ones included.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
  static float MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount);
};

static_assert(sizeof(NiTCBPosKey) == 80);
