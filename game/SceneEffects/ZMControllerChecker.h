// Watches the pads during a race. Every 16th update it asks the pad manager
// whether the pads the players need are plugged in (one player: port 0; two
// to four players: ports 0 and 1). A missing pad opens the "controller
// unplugged" box and, while the race is still running or counting down and
// before its results, pauses it with only the box on screen. Once every
// needed pad is back the box closes and the player returns to where they
// were: the pause menu at the remembered entry, the lose-data question, the
// results page's retry question or its record-name entry. A demo race is
// never watched; outside a race (no "Zarmin HUD Root") nothing is checked.
#pragma once

#include "engine/System/mavokel.h"

class ZMControllerChecker : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Updates between two checks.
  static constexpr s32 kCheckInterval = 16;

  ZMControllerChecker(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMControllerChecker() override;

  // 1 while the first live checker has a needed pad missing; the race GUI
  // root then keeps its pause menu hidden under the box.
  static int PadMissing();

  // One update (the phase is ignored); always 0.
  int PreStage1(u32 phase) override;

  s32 frameCount = 0;
  s32 unplugged = 0;

 private:
  void Check();
  void PadLost(bool firstMissing);
  void PadsBack();
};

// Registers ZMControllerChecker (the race GUI classes must be registered).
void ZMRegisterControllerCheckerClasses();
