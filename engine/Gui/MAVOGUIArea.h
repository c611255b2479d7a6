// A rectangle of the GUI toolkit as (x, y, width, height) in screen pixels:
// an item's authored, layout and screen rectangles and the placements a
// transition moves between.
#pragma once

#include "platform/os/types.h"

class CMAVOCacheKelScriptCreator;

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
