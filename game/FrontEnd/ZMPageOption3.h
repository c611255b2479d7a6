// The display options page: the widescreen switch (compared when hidden)
// and the gamma scroller (Brightness, stored and saved only: it does not
// mark the status unsaved, and the host applies no gamma to the picture).
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageOption3 : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageOption3(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CZMPageHandler(parent, registration) {}
  ~CZMPageOption3() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;
};
