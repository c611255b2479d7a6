// Float keys on cubic Hermite segments: each key carries the slope of the
// segment that ends at it (in) and of the one that starts at it (out), in
// value units per segment.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiBezFloatKey : public NiFloatContentKey {
 public:
  float m_fInTan = 0.0f;
  float m_fOutTan = 0.0f;

  NiBezFloatKey() { m_uiStride = sizeof(NiBezFloatKey); }

  // Stream form: time, value, in-tangent, out-tangent.
  static constexpr u32 kStreamSize = 16;
  NiDeclareKeyArrayFunctions(NiBezFloatKey);

  // The new key gets the curve's value and zero tangents; inside the key
  // range the neighbours' tangents are split so that the curve keeps its
  // shape.
  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
};

static_assert(sizeof(NiBezFloatKey) == 20);
