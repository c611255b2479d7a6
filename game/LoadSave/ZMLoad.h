// The in-race load page ("load_page_main"), the save page's mirror:
// showing the page starts a run that looks at the memory card in slot A and
// the save named by the page, asks through the shared message box (load,
// format, insert a card, try again), formats the card when the player
// agrees and reads "details.kec" of that save into the object system's
// root, where the game status read replaces the current one. A damaged save
// is reported and left alone; a failed read leaves the status as it was.
//
// No script keywords.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"
#include "game/LoadSave/ZMSave.h"

class ZMLoad : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Pre-stage 1 only.
  ZMLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMLoad() override;

  // As the save page's: page shown starts a run; back leaves (not while a
  // box without buttons is up); answers go on. 0 while idle and on back,
  // else 1.
  int OnEvent(CAMAVOEvent* event) override;
  // The card poll, a name finished in the name entry, and the format and
  // load steps. 0.
  int PreStage1(u32 argument) override;

  // loadState values.
  enum : s32 {
    kNotStarted = 0,
    kNoCard = 1,
    kNoSave = 2,
    kUnformatted = 4,
    kFormatting = 5,
    kLoading = 6,
    kFound = 7,
    kLoaded = 8,
    kDamaged = 9,
    kFailed = 10,
  };
  static constexpr const char* kPageName = "load_page_main";
  // The name once the page has closed.
  static constexpr const char* kNoName = "          ";

  CMAVOString loadName;
  s32 idle = 1;
  s32 loadState = kNotStarted;
  // The yes id of the open question; 0 when none is open.
  s32 yesId = 0;

 private:
  void Ask(s32 state);
  void CheckCard();
  void Stop();
  void StepLoad();

  static inline s32 ms_pollCounter = ZMSave::kPollFrames;
};
