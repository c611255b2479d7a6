// Float-to-integer conversions of the console back end. The graphics code
// turns colours, depths and copy rectangles from floats into integers by
// plain truncation (and, for colour bytes, keeps only the low eight bits).
// C++ cannot convert a NaN or a value beyond the integer's range, so these
// helpers first clamp such values to something it can: NaN gives 0, values
// beyond the range give its nearest limit. Everything else truncates
// towards zero exactly as a cast would.
#pragma once

#include <cmath>
#include <limits>

#include "platform/os/types.h"

template <class T>
T NiConsoleTruncate(f32 fValue) {
  static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 4);
  if (std::isnan(fValue)) return T(0);
  // Both limits are exact in double precision.
  const double dValue = fValue;
  if (dValue <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (dValue >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(dValue);
}

// A colour component (0..1) times 255 as a byte that saturates at 0 and 255.
inline u8 NiConsoleSaturateByte(f32 fComponent) {
  const f32 fValue = fComponent * 255.0f;
  if (!(fValue > 0.0f)) return 0;  // also NaN
  if (fValue >= 255.0f) return 255;
  return u8(fValue);
}
