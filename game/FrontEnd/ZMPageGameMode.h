// The game mode page's logic: each time the page is shown it fills
// "gamemode_slider1" with the modes that fit the number of players and the
// race variant, and a click stores the chosen mode and race variant in the
// race set-up. "Mode 4" reopens the page with the user-track versions of
// the first two modes (race variant 1); "Mode 6" is the free-for-all
// (race variant 2).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageGameMode : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageGameMode(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageGameMode() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
  // One button under the slab, placed index of count in a diagonal row,
  // its text given the key, id and switch target.
  virtual void AddModeButton(CMAVOGUI* slab, const char* key, s32 id, u32 index, u32 count, const char* page,
                             const char* item);

 private:
  void FillList();
};
