// The view camera of a race: a game camera per player (ids 1000 + k, the
// split screen's viewports) with a camera manager as its child. It keeps the
// blur request of its current camera, stored until the next draw; nothing
// draws the blur yet.
#pragma once

#include "engine/Game/mavogamecamera.h"

class CZMGameSubCamera : public CMAVOGameCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keyword (once).
  static void RegisterWords();

  CZMGameSubCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMGameSubCamera() override;

  // Stores the request (rectangle left, right, top, bottom) until the next
  // draw.
  void SetBlur(const f32 rectangle[4], s32 a, s32 b, f32 amount);

  f32 blurRectangle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  u32 blurRequested = 0;
  s32 blurIntegers[2] = {0, 0};
  f32 blurAmount = 0.0f;
};
