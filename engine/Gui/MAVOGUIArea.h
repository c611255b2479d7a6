// A rectangle of the GUI toolkit as (x, y, width, height) in screen pixels:
// an item's authored, layout and screen rectangles and the placements a
// transition moves between.
#pragma once

#include <cmath>

#include "platform/os/types.h"

class CMAVOCacheKelScriptCreator;

// A layout value as whole pixels, truncated toward zero. Rectangles come from
// scripts: a value that is not finite counts as 0 and one beyond the range
// of s32 saturates, so no conversion is ever undefined.
inline s32 MAVOGUIPixels(f32 value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 2147483648.0f) return 0x7FFFFFFF;
  if (value < -2147483648.0f) return -0x7FFFFFFF - 1;
  return static_cast<s32>(value);
}

class CMAVOGUIArea {
 public:
  CMAVOGUIArea() = default;
  CMAVOGUIArea(f32 fx, f32 fy, f32 fw, f32 fh) : x(fx), y(fy), w(fw), h(fh) {}
  CMAVOGUIArea(const CMAVOGUIArea& other) = default;
  virtual ~CMAVOGUIArea() = default;

  CMAVOGUIArea& operator=(const CMAVOGUIArea& other);
  // Exact comparison of the four values.
  bool operator==(const CMAVOGUIArea& other) const;

  // Reads "x, y, w, h" (constant expressions). A missing or malformed value
  // is a script error and leaves the rectangle unchanged; answers 1 when read.
  int Read(CMAVOCacheKelScriptCreator* reader);

  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 w = 0.0f;
  f32 h = 0.0f;
};
