// The reset button: once it has been pressed and released, the screen goes
// black and the program starts again. It works while the game is busy
// loading, apart from the frame walk: an OS alarm polls the button every
// 40 ms at interrupt level and keeps a small state machine (0 idle, 1 held,
// 2 pressed and released). When the button has been released and no
// memory-card save is being written, the alarm stops itself and raises a
// reset request; the main thread carries the reset out at its next safe
// point (the end of a frame, or a wait outside the interrupt lock), after
// reading the save flag there once more. The save pages write that flag on
// the main thread too, so a save can never start between the check and the
// reset. The reset blanks the video, waits for a retrace and restarts the
// system.
//
// The start-up script puts one inside each hand-driven context; only the
// first instance ever built sets the alarm up.
#pragma once

#include <atomic>

#include "engine/System/mavokelscript.h"
#include "platform/os/OSAlarm.h"

class CMAVOConsoleResetTest : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Sets the alarm up when that is still pending.
  CMAVOConsoleResetTest(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOConsoleResetTest() override = default;

  // Does nothing; answers 0.
  int PreStage1(u32 argument) override;

  // The poll period: 40 ms in OS timer ticks.
  static OSTime PollPeriod() { return OSTime(OSGetBusClock() / 4000) * 40; }

  // The alarm's handler (interrupt level).
  static void OnAlarm(OSAlarm* alarm, OSContext* context);
  // The main thread's safe-point check: performs a requested reset unless a
  // save is being written (then it stays requested).
  static void CheckResetRequest();

  // Static state, one set for the program.
  static inline std::atomic<u32> ms_setupPending{1};
  static inline std::atomic<u32> ms_buttonState{0};
  static inline std::atomic<u32> ms_resetRequested{0};
  static inline OSAlarm ms_alarm;
  // How many times the alarm was set up (a second set-up would be a fault).
  static inline std::atomic<u32> ms_setupCount{0};

  // Tests: cancels the alarm and puts the static state back as at program
  // start.
  static void ResetStateForTest();

 private:
  static void SetUp();
  // Blanks the video and restarts the system.
  static void PerformReset();
};
