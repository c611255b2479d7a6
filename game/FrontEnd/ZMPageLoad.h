// The load page ("load_page_main"): showing it starts a run that polls the
// card in slot A and asks, through the shared message box, to load the
// game's save, to retry, to format or to leave. A confirmed load reads
// "details.kec" into the object system, which replaces the game status.
// Leaving from a run sends a back from the page, so the page slides out
// once as for the back button.
//
// No script keywords.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"

class CZMPageLoad : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Stage mask 8: the step runs in post-stage 2, shown or not.
  CZMPageLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageLoad() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PostStage2(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // States of a run.
  enum : s32 {
    kNoCard = 1,
    kEmpty = 2,
    kFound = 3,
    kUnformatted = 4,
    kFormatting = kZMCardFormatting,
    kLoading = 6,
    kFailed = 8,
    kLoaded = 10,
    kIOError = kZMCardIOError,
    kWrongDevice = kZMCardWrongDevice,
    kUnusable = kZMCardUnusable,
    kCorrupt = kZMCardCorrupt,
  };

  CMAVOString saveName;
  u32 finished = 1;
  s32 state = 0;
  u32 runRequested = 0;
  s32 yesId = 0;
  u8 delay = 0;
  u32 infoBoxOpen = 0;

 private:
  void StartRun();
  // Opens the box of the state (the card state chooses the keys of 13).
  void OpenBox(s32 newState, u32 cardState = 0);
  void Leave();
  void StepLoad();
};
