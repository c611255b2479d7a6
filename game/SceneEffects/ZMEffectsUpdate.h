// The race's effects node: an empty node that the race build makes under
// the world. In its first frame it hangs the node into the world's scene,
// updates it once (post-stage 1) and moves it under the world's dynamic
// root (pre-stage 2); every later frame does nothing. Its presence tells
// the car effects to put their own nodes under the dynamic root as
// selectively updated nodes.
#pragma once

#include "engine/Game/mavokelgame.h"

class ZMEffectsUpdate : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The race build's object: one under the world, named "ZMEffectsUpdate",
  // with an empty node.
  static void CreateForRace(CMAVOKel* world);

  ZMEffectsUpdate(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMEffectsUpdate() override;

  // Until done: the node into the world (id 1), updated, bounds and states
  // brought up to date. Without that world nothing is attached, and the
  // next frame tries again.
  int PostStage1(u32 argument) override;
  // Until done: the node moves under the dynamic root, then done (only once
  // the first step has attached it).
  int PreStage2(u32 argument) override;

  bool IsDone() const { return done; }

 private:
  bool done = false;
  // The node hangs in the world's scene.
  bool attached = false;
};
