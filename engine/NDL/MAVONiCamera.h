// The engine's camera: a 3-D engine camera that renders its scene into the
// frame the game context opens and closes. The game camera owns one, sets
// the background and clears the viewport before RenderScene.
#pragma once

#include "NiMain/NiCamera.h"

class CMAVONiCamera : public NiCamera {
 public:
  CMAVONiCamera() = default;
  ~CMAVONiCamera() override = default;

  // Hands the renderer the camera frame and culls the scene into it,
  // through the renderer's accumulator when it takes this camera, else
  // drawing at once; the renderer keeps its accumulator afterwards. Unlike
  // RenderFrame it neither waits for the renderer nor ends the frame, and
  // draws no screen polygons or textures.
  void RenderScene();
};
