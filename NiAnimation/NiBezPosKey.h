// Position keys on cubic segments given by in- and out-tangents (position
// units per segment); the cubic coefficients of each segment are worked out
// once after loading or inserting. They also give the curve's derivatives
// and its largest curvature.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiBezPosKey : public NiPosContentKey {
 public:
  NiPoint3 m_kInTan;
  NiPoint3 m_kOutTan;
  // Derived: the coefficients of the segment that starts at this key.
  NiPoint3 m_kA;
  NiPoint3 m_kB;

  NiBezPosKey() { m_uiStride = sizeof(NiBezPosKey); }

  // Stream form: time, point, in-tangent, out-tangent.
  static constexpr u32 kStreamSize = 40;
  NiDeclareKeyArrayFunctions(NiBezPosKey);

  // As for Bezier float keys, per component.
  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  // Time, point and both tangents.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
  static float MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount);
};

static_assert(sizeof(NiBezPosKey) == 68);
