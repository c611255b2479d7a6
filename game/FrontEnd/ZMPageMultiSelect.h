// The multi-select page's logic: before a split-screen race every player
// chooses a box set and a car at once, each in his own area ("p1" to "p4")
// with his own GUI root and pointer: player 1 the page's root, players 2 to
// 4 the roots "GuiPlayer2" to "GuiPlayer4" (pad 2 is switched to
// "GuiPlayer2" through "GuiDispatcherPlayer2" while the page is shown).
// In his area a player goes from the box-set panel to the car panel to the
// ready panel and back the same way, driven by clicks, backs and the ends
// of the panel transitions. Once every player is ready the page moves on
// (the room page, or a custom race page for user tracks); players 1 and 2
// leave it by going back from a box set.
//
// Ids, player P (1-4) with the base B = 8100 + 100 x (P - 1): box set b
// B + 50 + b, car c B + c (10000 more when locked, which no click takes),
// ready button B, panels 9101 + 100 x (P - 1) (box), + 1 (car), + 2 (ready).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageMultiSelect : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageMultiSelect(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageMultiSelect() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // Fills the list item of that name (looked up globally) with the box
  // sets, ids base + box set; no selection.
  void FillBoxList(const char* listName, s32 base);
  // Fills it with the cars of the box set, ids base + car; no selection.
  void FillCarList(const char* listName, s32 base, u32 boxSet);

  // Bit P - 1 is set while player P is on his ready panel.
  u32 readyBits = 0;

 private:
  void Show();
  void Hide();
  // Each returns the event's answer.
  int Click(s32 id);
  int Back(CMAVOGUI* item);
  void PanelDone(s32 id, s32 tag);
};
