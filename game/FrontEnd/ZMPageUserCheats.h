// The user cheats page, opened by cheat flag 6: switches for cheat flags
// 0, 8 and 9 and the game-speed scroller (the speed times 33; 33 is normal
// speed). The scroller is in the pad's path only while the speed switch is
// on: a click on any item links it in or out at once; the flags and the
// speed change only when the page is hidden.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageUserCheats : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageUserCheats(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageUserCheats() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // Puts the speed scroller's item into the pad's path between the speed
  // switch ("opt_cheat_but23") and the unlock switch ("opt_cheat_but21")
  // (on) or links those two directly (off). The switches are looked up
  // among every auto icon; a missing one is passed over.
  static void LinkSpeedScroller(bool on);
};
