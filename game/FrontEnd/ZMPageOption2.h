// The sound options page: the music and effects volumes on two scrollers.
// The volumes act while the page is shown (the player hears them) and mark
// the status unsaved as soon as they move; hiding the page stores them
// and gives them to the sound manager again.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageOption2 : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageOption2(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageOption2() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
};
