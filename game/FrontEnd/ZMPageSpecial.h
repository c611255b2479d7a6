// The special page's logic: the four special races (numbered 11 to 14).
// Each time the page is shown it lists them in "special_slider1" (open
// ones with ids 10011-10014, locked ones 20011-20014, no targets); the two
// texts "bgame1" and "bgame2" describe the race under the pointer; a click
// on an open race fills the whole race set-up for it and completes the
// selection.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageSpecial : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageSpecial(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageSpecial() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

 private:
  // The description of the button with that id; other ids change nothing.
  static void Describe(s32 id);
  // The race set-up of special race 11-14.
  static void StartSpecial(u32 special);
};
