// Float keys interpolated linearly between their values.
#pragma once

#include "NiMain/NiAnimationKey.h"

class NiLinFloatKey : public NiFloatContentKey {
 public:
  NiLinFloatKey() { m_uiStride = sizeof(NiLinFloatKey); }

  // Stream form: time, value.
  static constexpr u32 kStreamSize = 8;
  NiDeclareKeyArrayFunctions(NiLinFloatKey);

  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
};

static_assert(sizeof(NiLinFloatKey) == 12);
