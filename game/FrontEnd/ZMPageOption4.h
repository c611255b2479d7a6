// The controls page ("opt_controls_page_main"): the controls player's pad
// layout on a slider of four schemes, shown as a picture with its labels,
// and the vibration switch. Switching vibration on rumbles that player's pad
// for 20 frames; leaving the page stops the rumble at once, on the pad that
// started it. Hiding the page stores the layout and the switch (a missing
// control leaves its value as kept) and marks the status unsaved when either
// changed.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CMAVOKelReference;
class CMAVOPadMapper;

class CZMPageOption4 : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageOption4(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageOption4() override;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // Shows the picture and labels of the layout (0 to 3), hiding the
  // picture shown before.
  void ShowScheme(u32 layout);
  // The picture now shown, or null.
  CMAVOGUI* SchemePicture() const;

  // Frames until the test rumble stops.
  u8 rumbleCountdown = 0;

 private:
  void StartRumble();
  void StopRumble();
  void PointerOnSwitch();

  CMAVOKelReference* m_scheme = nullptr;   // the picture shown (self-clearing)
  CMAVOKelReference* m_rumbled = nullptr;  // the mapper that rumbles (self-clearing)
};
