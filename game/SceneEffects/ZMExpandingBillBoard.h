// A camera-facing textured square that, once triggered, grows and fades
// out over a set number of frames (a mine's blast). Its node is scene
// geometry of the world, under the dynamic root, so every view sees it.
//
// Trigger: SetPosition, then write growthPerFrame, totalFrames and
// framesLeft (equal to totalFrames); the next pre-stage 1 starts showing
// it. A frame without an animation hides it and resets the scale to 0.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"

class ZMExpandingBillBoard : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  ZMExpandingBillBoard(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMExpandingBillBoard() override;

  // Builds the node tree with the texture, puts it into the world (id 1)
  // under its dynamic root at the position, hidden. Without that world the
  // tree is made and kept hidden but attached nowhere.
  void Build(CMAVOString textureName, NiPoint3 position);
  void SetPosition(const NiPoint3& position);

  // Every phase, paused or not: one frame of the animation, or hidden.
  int PreStage1(u32 argument) override;

  f32 growthPerFrame = 1.0f;
  s32 framesLeft = 0;
  f32 scale = 1.0f;
  s32 totalFrames = 10;
};
