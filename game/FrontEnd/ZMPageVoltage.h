// The voltage page's logic: each time the page is shown it fills
// "voltage_slider1" with the classes 3, 6 and 9 (locked classes with the
// locked button, id 0 and no target); a click stores the voltage and leads
// on (with more than one player to the multi-select page). The camera view
// "bigvoltcam" previews the highlighted class: when the highlight changes
// it flies out, takes the camera of the class last highlighted and flies
// back in; changes while it is out start no second fly-out.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageVoltage : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageVoltage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageVoltage() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The class whose camera the preview shows; 255 before the first
  // highlight change.
  u8 shownVoltage = 255;

 private:
  void FillList();
  void SetCameraTarget();
};
