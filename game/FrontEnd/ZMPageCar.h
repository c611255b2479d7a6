// The car page's logic: each time the page is shown it lists the cars of
// player 1's box set in "car_slider1" (locked cars with the locked button,
// id 0 and no target). The car under the pointer becomes player 1's car; a
// click on an open car stores it and leads on: to the room page by the
// button's target, or, with user tracks, to the custom arcade or custom
// championship page.
//
// The fields of the showroom (the car's 3-D view beside the list) are
// kept here; the page clears the wait and the arena car when the pointer
// or a new visit asks for another car.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CMAVOResourceArena;

class CZMPageCar : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageCar(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageCar() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  u32 waitFrames = 0;                      // frames waited for the car arena to be loaded
  u8 focusedCar = 0;                       // car whose button the pointer last entered
  f32 lastFrameTime = 0.0f;                // seconds, of the page's last frame
  u32 modelShown = 0;                      // the showroom holds the arena car's model
  CMAVOResourceArena* carArena = nullptr;  // not owned
  u32 arenaCar = 0;                        // car number of the car arena
};
