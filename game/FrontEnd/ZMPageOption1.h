// The game options page: ghost car and laps (sliders), power-ups, rear
// view and warnings (switches, kept in the game status and compared when
// the page is hidden) and the game database's g_cheat switch (stored only).
// Its buttons lead to the cheats page (1009) and reset the free-for-all
// tallies (1010).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageOption1 : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageOption1(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageOption1() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
};
