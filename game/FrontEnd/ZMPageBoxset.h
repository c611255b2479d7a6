// The box-set page's logic: each time the page is shown it lists the box
// sets of the database in "boxset_slider1" (a box set whose four cars are
// all locked gets the locked button, id 0 and no target); a click on an
// open one stores player 1's box set and leads on to the car page.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageBoxset : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageBoxset(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageBoxset() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
};
