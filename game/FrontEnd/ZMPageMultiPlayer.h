// The multi-player page's logic: the list "multiplayer_slider1" offers two,
// three or four players (buttons 17002-17004, each with the page its
// `switch` names), and a row of figures beside it ("man_slab") follows the
// highlighted count: the third and the fourth figure fade in and out as the
// selection moves. A click stores the number of players in the race set-up
// and leaves by the button's `switch`.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageMultiPlayer : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageMultiPlayer(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageMultiPlayer() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The number of players the figures show; kept between visits.
  u32 shownPlayers = 4;

 private:
  // Fades one figure to the alpha over the duration (0: at once).
  void FadeFigure(const char* figure, f32 alpha, f32 seconds);
};
