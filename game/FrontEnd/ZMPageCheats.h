// The cheats page: six switches for cheat flags 0 to 5, set from the game
// status when shown and written back when hidden.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageCheats : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageCheats(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CZMPageHandler(parent, registration) {}
  ~CZMPageCheats() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
};
