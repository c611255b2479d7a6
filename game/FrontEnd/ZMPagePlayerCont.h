// The page that asks whose controls are edited ("option_page_contPlayer"):
// a click on one of the players' entries (ids 18001 to 18004) keeps that
// player as the game status's controls player, and every click goes on to
// the controls page. The sample offers the first two players only: the
// page removes the third and fourth entries and places the first two.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPagePlayerCont : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPagePlayerCont(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPagePlayerCont() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

 private:
  // Leaves the first two players' entries only.
  void TrimToTwoPlayers();
};
