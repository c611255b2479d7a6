// Four edge values of the GUI toolkit (left, right, top, bottom): an item's
// percentages and pixel offsets for its alignment rules, and the values a
// transition moves between.
#pragma once

#include "platform/os/types.h"

class CMAVOCacheKelScriptCreator;

class CMAVOGUIRect {
 public:
  CMAVOGUIRect() = default;
  CMAVOGUIRect(f32 fLeft, f32 fRight, f32 fTop, f32 fBottom) : left(fLeft), right(fRight), top(fTop), bottom(fBottom) {}
  CMAVOGUIRect(const CMAVOGUIRect& other) = default;
  CMAVOGUIRect& operator=(const CMAVOGUIRect& other) = default;
  virtual ~CMAVOGUIRect() = default;

  // Reads "left, right, top, bottom" as CMAVOGUIArea::Read does.
  int Read(CMAVOCacheKelScriptCreator* reader);

  bool IsZero() const { return left == 0.0f && right == 0.0f && top == 0.0f && bottom == 0.0f; }

  f32 left = 0.0f;
  f32 right = 0.0f;
  f32 top = 0.0f;
  f32 bottom = 0.0f;
};
